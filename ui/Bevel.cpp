/*
 * Draws a two-pixel groove along the widget's top edge, dark above light, while mouse events pass
 * through to what lies beneath.
 */
#include "ui/Bevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setPen(palette().color(QPalette::Dark));
    Painter.drawLine(0, 0, width() - 1, 0);
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawLine(0, 1, width() - 1, 1);
}
