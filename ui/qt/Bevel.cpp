#include "ui/qt/Bevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TBevel::paintEvent(QPaintEvent*)
{
    // Filled rows, whole pixels at any device pixel ratio.
    QPainter Painter(this);
    Painter.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Dark));
    Painter.fillRect(QRect(0, 1, width(), 1), palette().color(QPalette::Light));
}
