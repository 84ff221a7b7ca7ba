#include "ui/qt/LabelEffect.h"

#include <QPainter>

TLabelEffect::TLabelEffect(const QString& Text, QWidget* Parent) : QWidget(Parent), Caption(Text) {}

void TLabelEffect::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setFont(font());
    const int Flags = Qt::AlignLeft | Qt::AlignVCenter;
    // Sunken: the shadow above and left, the highlight below and right, in
    // the theme's own edge colours so that the text reads on any face.
    Painter.setPen(palette().color(QPalette::Dark));
    Painter.drawText(rect().translated(-1, -1), Flags, Caption);
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawText(rect().translated(1, 1), Flags, Caption);
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(rect(), Flags, Caption);
}
