#include "ui/qt/SystemButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/qt/Look.h"

TSystemButton::TSystemButton(TKind Kind, QWidget* Parent) : QAbstractButton(Parent), Kind_(Kind)
{
    // Reached by Tab, never taken by a click: a click leaves the focus
    // where the user had it.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &TSystemButton::Act);
}

void TSystemButton::Act()
{
    QWidget* Form = window();
    if (Kind_ == sbClose)
        Form->close();
    else if (Form->isMinimized())
        Form->showNormal();
    else
        Form->showMinimized();
}

void TSystemButton::keyPressEvent(QKeyEvent* Event)
{
    // Enter presses it, as it presses the push buttons; Space does already.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier &&
        !Event->isAutoRepeat())
        click();
    else
        QAbstractButton::keyPressEvent(Event);
}

void TSystemButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QPalette& Colours = palette();
    const QRect Box = rect();
    Painter.fillRect(Box, Colours.color(QPalette::Button));
    // The edges on the outermost pixels: light above and left, the darkest
    // shadow below and right; pressed, the light goes below and right.
    DrawEdges(Painter, Box, Colours.color(isDown() ? QPalette::Dark : QPalette::Light),
              Colours.color(isDown() ? QPalette::Light : QPalette::Shadow));
    Painter.setPen(QPen(Colours.color(QPalette::ButtonText), 2));
    const QRect Glyph = Box.adjusted(4, 3, -5, -4);
    if (Kind_ == sbClose) {
        Painter.drawLine(Glyph.topLeft(), Glyph.bottomRight());
        Painter.drawLine(Glyph.topRight(), Glyph.bottomLeft());
    } else {
        Painter.drawLine(Glyph.bottomLeft(), Glyph.bottomRight());
    }
    if (hasFocus()) {
        // Dotted just inside the edges, clear of the glyph.
        Painter.setPen(QPen(Colours.color(QPalette::ButtonText), 1, Qt::DotLine));
        Painter.drawRect(Box.adjusted(1, 1, -2, -2));
    }
}
