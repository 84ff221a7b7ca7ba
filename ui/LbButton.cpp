/*
 * Paints a push button by hand, leaving click handling to QPushButton. The enter and leave
 * handlers record hovering in Hot and request a repaint; paintEvent then picks the face colour
 * from that flag and the pressed state.
 */
#include "ui/LbButton.h"

#include <QPainter>

TLbButton::TLbButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent)
{
    // Enter presses a focused button, as Space does.
    setAutoDefault(true);
    setFlat(true);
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
    const QRect Box = rect().adjusted(0, 0, -1, -1);
    const bool Down = isDown();
    // Pressed is tested before hovered, as the pointer is usually over a button being pressed.
    Painter.fillRect(rect(), QColor(Down ? 0xA8A8A8 : Hot ? 0xD4D4D4 : 0xC0C0C0));
    // A single-pixel frame: light above and left, dark below and right,
    // swapped while pressed.
    const QColor Light(0xFFFFFF), Dark(0x808080);
    Painter.setPen(Down ? Dark : Light);
    Painter.drawLine(Box.topLeft(), Box.topRight());
    Painter.drawLine(Box.topLeft(), Box.bottomLeft());
    // Drawn second, so these lines take the top-right and bottom-left corners they share with the
    // first pair.
    Painter.setPen(Down ? Light : Dark);
    Painter.drawLine(Box.bottomLeft(), Box.bottomRight());
    Painter.drawLine(Box.topRight(), Box.bottomRight());
    Painter.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x808080));
    Painter.drawText(rect().translated(Down ? 1 : 0, Down ? 1 : 0), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        Painter.drawRect(Box.adjusted(2, 2, -2, -2));
    }
}
