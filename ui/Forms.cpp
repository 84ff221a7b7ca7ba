/*
 * Creates and deletes the windows behind the global pointers, and supplies fonts with fallback
 * families and a modal error box.
 */
#include "ui/Forms.h"

#include <QApplication>
#include <QMessageBox>

#include "operations/RunOperation.h"
#include "ui/AboutBox.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;

void CreateForms()
{
    // Form1 comes first because its pointer is handed to the other two constructors.
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
}

void DestroyForms()
{
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
}

QFont FontOf(const QString& Family, int PixelSize)
{
    // The family match is exact and case-sensitive: "MS Sans Serif" takes the second branch and
    // falls back to Arial when missing.
    QFont Font;
    // Metric-compatible stand-ins keep the layout where the originals are missing.
    if (Family == "Courier New")
        Font.setFamilies({"Courier New", "Liberation Mono", "monospace"});
    else
        Font.setFamilies({Family, "Arial", "Liberation Sans", "sans-serif"});
    Font.setStyleHint(Family == "Courier New" ? QFont::TypeWriter : QFont::SansSerif);
    Font.setPixelSize(PixelSize);
    return Font;
}

QFont DialogFont() { return FontOf("MS Sans Serif", 11); }

QString ErrorBoxText(const QString& Message)
{
    return QString::fromStdString(umorvek::WithFullStop(Message.toStdString()));
}

void ShowErrorBox(const QString& Message)
{
    // With no active window the parent is null and the box stands alone; exec returns once it is
    // dismissed.
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(Message), QMessageBox::Ok,
                    QApplication::activeWindow());
    Box.exec();
}
