/*
 * Draws a bevelled caption button by hand and, when clicked, closes its top-level window or
 * switches it between minimized and normal, as the kind fixed at construction decides.
 */
#include "ui/SystemButton.h"

#include <QPainter>

TSystemButton::TSystemButton(TKind Kind, QWidget* Parent) : QAbstractButton(Parent), Kind_(Kind)
{
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &TSystemButton::Act);
}

void TSystemButton::Act()
{
    QWidget* Form = window();
    // close() sends a close event, which the window may refuse.
    if (Kind_ == sbClose)
        Form->close();
    else if (Form->isMinimized())
        Form->showNormal();
    else
        Form->showMinimized();
}

void TSystemButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QRect Box = rect().adjusted(0, 0, -1, -1);
    Painter.fillRect(rect(), palette().color(QPalette::Button));
    // Pressed, the light and dark edges change sides, so the button looks sunken.
    Painter.setPen(isDown() ? QColor(0x808080) : QColor(0xFFFFFF));
    Painter.drawLine(Box.topLeft(), Box.topRight());
    Painter.drawLine(Box.topLeft(), Box.bottomLeft());
    Painter.setPen(isDown() ? QColor(0xFFFFFF) : QColor(0x404040));
    Painter.drawLine(Box.bottomLeft(), Box.bottomRight());
    Painter.drawLine(Box.topRight(), Box.bottomRight());
    Painter.setPen(QPen(Qt::black, 2));
    // Measured from Box, so the glyph scales with the button.
    const QRect Glyph = Box.adjusted(4, 3, -4, -3);
    if (Kind_ == sbClose) {
        Painter.drawLine(Glyph.topLeft(), Glyph.bottomRight());
        Painter.drawLine(Glyph.topRight(), Glyph.bottomLeft());
    } else {
        Painter.drawLine(Glyph.bottomLeft(), Glyph.bottomRight());
    }
}
