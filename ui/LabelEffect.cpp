/*
 * Gives a caption an engraved look by painting it three times: grey one pixel up and left, white
 * one pixel down and right, then the text colour last, so that it covers both.
 */
#include "ui/LabelEffect.h"

#include <QPainter>

TLabelEffect::TLabelEffect(const QString& Text, QWidget* Parent) : QWidget(Parent), Caption(Text) {}

void TLabelEffect::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setFont(font());
    const int Flags = Qt::AlignLeft | Qt::AlignVCenter;
    Painter.setPen(QColor(0x808080));
    Painter.drawText(rect().translated(-1, -1), Flags, Caption);
    Painter.setPen(QColor(0xFFFFFF));
    Painter.drawText(rect().translated(1, 1), Flags, Caption);
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(rect(), Flags, Caption);
}
