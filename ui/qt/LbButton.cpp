#include "ui/qt/LbButton.h"

#include <QPainter>

#include "ui/qt/Look.h"

TLbButton::TLbButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent)
{
    // Enter presses a focused button, as Space does.
    setAutoDefault(true);
    setFlat(true);
    // Silver in every theme, so its own colours keep its caption readable:
    // the face, lighter while the mouse is over it, darker while pressed.
    QPalette Silver = palette();
    Silver.setColor(QPalette::Button, QColor(0xC0C0C0));
    Silver.setColor(QPalette::Midlight, QColor(0xD4D4D4));
    Silver.setColor(QPalette::Mid, QColor(0xA8A8A8));
    Silver.setColor(QPalette::Light, QColor(0xFFFFFF));
    Silver.setColor(QPalette::Dark, QColor(0x808080));
    Silver.setColor(QPalette::ButtonText, QColor(Qt::black));
    Silver.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x808080));
    setPalette(Silver);
}

void TLbButton::enterEvent(QEnterEvent* Event)
{
    Hot = true;
    update();
    QPushButton::enterEvent(Event);
}

void TLbButton::leaveEvent(QEvent* Event)
{
    Hot = false;
    update();
    QPushButton::leaveEvent(Event);
}

void TLbButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QPalette& Colours = palette();
    const QRect Box = rect();
    const bool Down = isDown();
    Painter.fillRect(Box, Colours.color(Down ? QPalette::Mid : Hot ? QPalette::Midlight : QPalette::Button));
    // A single-pixel frame on the outermost pixels: light above and left,
    // dark below and right, swapped while pressed.
    const QColor Light = Colours.color(QPalette::Light), Dark = Colours.color(QPalette::Dark);
    DrawEdges(Painter, Box, Down ? Dark : Light, Down ? Light : Dark);
    Painter.setPen(Colours.color(QPalette::ButtonText));
    Painter.drawText(Box.translated(Down ? 1 : 0, Down ? 1 : 0), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        Painter.setPen(QPen(Colours.color(QPalette::ButtonText), 1, Qt::DotLine));
        Painter.drawRect(Box.adjusted(2, 2, -3, -3));
    }
}
