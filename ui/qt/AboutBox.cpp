#include "ui/qt/AboutBox.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "ui/qt/Accessible.h"
#include "ui/qt/Look.h"

namespace {

// The picture's text: the program's name, version and credits.
constexpr char Name[] = "UMorvek";
constexpr char Version[] = "Version " UMORVEK_VERSION;
constexpr char Purpose[] = "Twofish encryption, SHA-1 hashing, wiping";
constexpr char Credits[] = "By the UMorvek developers";

// Paints the picture on the widget itself: a pixmap made at one scale
// would be blurred at another.
class TImage final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        TForm3::Picture(Painter);
    }
};

} // namespace

TForm3::TForm3(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setObjectName("Form3");
    setWindowTitle("About");
    setFont(DialogFont());

    Image1 = new TImage(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(QRect(QPoint(0, 0), PictureSize()));
    // A screen reader reads the picture's text as text.
    SetAccessibleRole(*Image1, QAccessible::StaticText);
    Image1->setAccessibleName(QStringList{Name, Version, Purpose, Credits}.join('\n'));
    setFixedSize(PictureSize());

    Button1 = new QPushButton("&Close", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(264, 88, 75, 21);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

void TForm3::Button1Click() { close(); }

void TForm3::showEvent(QShowEvent* Event)
{
    CentreOnScreen(*this);
    QDialog::showEvent(Event);
}

void TForm3::Picture(QPainter& Painter)
{
    Painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Sky(0, 0, 0, 119);
    Sky.setColorAt(0, QColor(0x10, 0x18, 0x30));
    Sky.setColorAt(1, QColor(0x30, 0x48, 0x70));
    Painter.fillRect(QRect(QPoint(0, 0), PictureSize()), Sky);

    // A padlock drawn from two shapes: the shackle and the body.
    Painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 5));
    Painter.drawArc(QRect(24, 16, 40, 44), 0, 180 * 16);
    Painter.drawLine(24, 38, 24, 48);
    Painter.drawLine(64, 38, 64, 48);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xD8, 0xA0, 0x30));
    Painter.drawRoundedRect(QRect(16, 46, 56, 44), 6, 6);
    Painter.setBrush(QColor(0x20, 0x20, 0x20));
    Painter.drawEllipse(QPoint(44, 62), 5, 5);
    Painter.drawRect(QRect(42, 64, 4, 14));

    QFont Title("Arial");
    Title.setPixelSize(30);
    Title.setBold(true);
    Painter.setFont(Title);
    Painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    Painter.drawText(QRect(92, 12, 250, 36), Qt::AlignLeft | Qt::AlignVCenter, Name);

    QFont Small("Arial");
    Small.setPixelSize(11);
    Painter.setFont(Small);
    Painter.setPen(QColor(0xB8, 0xC8, 0xE0));
    Painter.drawText(QRect(94, 48, 250, 16), Qt::AlignLeft, Version);
    Painter.drawText(QRect(94, 64, 250, 16), Qt::AlignLeft, Purpose);
    Painter.drawText(QRect(94, 92, 160, 16), Qt::AlignLeft, Credits);
}
