#include "ui/qt/PasswordDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ui/WindowLogic.h"
#include "ui/qt/Accessible.h"
#include "ui/qt/Look.h"

namespace {

// The bytes Text takes as UTF-8, counted without making a copy of it.
std::size_t Utf8Length(const QString& Text)
{
    std::size_t Bytes = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t Unit = Text[I].unicode();
        if (Unit < 0x80)
            Bytes += 1;
        else if (Unit < 0x800)
            Bytes += 2;
        else if (QChar::isHighSurrogate(Unit) && I + 1 < Text.size() && QChar::isLowSurrogate(Text[I + 1].unicode())) {
            Bytes += 4;
            ++I;
        } else
            Bytes += 3;
    }
    return Bytes;
}

} // namespace

TForm2::TForm2(QWidget* Parent) : QDialog(Parent, Qt::Tool | Qt::WindowCloseButtonHint)
{
    setObjectName("Form2");
    setWindowTitle("Enter Password");
    setFixedSize(331, 102);
    setFont(DialogFont());

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(8, 32, 313, 21);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet("lineedit-password-character: 42");
    connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);

    Button1 = new QPushButton("&OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(8, 72, 75, 21);
    Button1->setDefault(true);
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(248, 72, 75, 21);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The field is named by its label, which says whether to enter the
    // password or to repeat it.
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setBuddy(Edit1);
    SetRepeat(false);

    // Shown only while it has something to say, and then as an alert: a
    // screen reader speaks an alert as it appears.
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 55, 313, 13);
    SetAccessibleRole(*Label2, QAccessible::AlertMessage);
    Label2->hide();

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
}

QString TForm2::Password() const { return Edit1->text(); }
void TForm2::SetPassword(const QString& Text) { Edit1->setText(Text); }

void TForm2::SetRepeat(bool Repeat)
{
    Label1->setText(Repeat ? "Repeat Password:" : "Enter Password:");
    // Widened only where the stand-in font needs more than 77 pixels.
    Label1->setGeometry(8, 8, std::max(77, TextWidth(Label1->font(), Label1->text())), 13);
}

void TForm2::Edit1Change()
{
    const bool TooLong = Utf8Length(Edit1->text()) > umorvek::ui::MaxPasswordBytes;
    Label2->setText(TooLong ? umorvek::ui::PasswordTooLong : "");
    Label2->setVisible(TooLong);
    Button1->setEnabled(!Edit1->text().isEmpty() && !TooLong);
}

void TForm2::FormShow()
{
    Edit1->clear();
    Edit1->setFocus();
}

void TForm2::showEvent(QShowEvent* Event)
{
    FormShow();
    CentreOnScreen(*this);
    QDialog::showEvent(Event);
}
