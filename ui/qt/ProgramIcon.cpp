#include "ui/qt/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The shapes of the icon file, in its 128 x 128 units.
QPixmap Drawn(int Size)
{
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.scale(Size / 128.0, Size / 128.0);

    // A sheet of paper with a folded corner.
    QLinearGradient Sheet(0, 8, 0, 120);
    Sheet.setColorAt(0, QColor(0xf7, 0xf9, 0xfc));
    Sheet.setColorAt(1, QColor(0xdd, 0xe4, 0xee));
    QPen Edge(QColor(0x5a, 0x6b, 0x82), 4);
    Edge.setJoinStyle(Qt::RoundJoin);
    Painter.setPen(Edge);
    Painter.setBrush(Sheet);
    Painter.drawPolygon(QPolygonF({{24, 8}, {78, 8}, {104, 34}, {104, 120}, {24, 120}}));
    Painter.setBrush(QColor(0xc5, 0xd0, 0xde));
    Painter.drawPolygon(QPolygonF({{78, 8}, {78, 34}, {104, 34}}));

    // Its lines, fading.
    QPen Line(QColor(0x9a, 0xa8, 0xbb), 5);
    Line.setCapStyle(Qt::RoundCap);
    Painter.setPen(Line);
    Painter.drawLine(QLineF(36, 30, 66, 30));
    Painter.drawLine(QLineF(36, 44, 92, 44));
    Line.setColor(QColor(0x9a, 0xa8, 0xbb, 153));
    Painter.setPen(Line);
    Painter.drawLine(QLineF(36, 58, 58, 58));

    // The padlock: shackle, body, keyhole.
    QPainterPath Shackle;
    Shackle.moveTo(52, 76);
    Shackle.lineTo(52, 66);
    Shackle.arcTo(QRectF(52, 50, 32, 32), 180, -180);
    Shackle.lineTo(84, 76);
    QPen Steel(QColor(0x2a, 0x3a, 0x52), 8);
    Steel.setCapStyle(Qt::RoundCap);
    Painter.setPen(Steel);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawPath(Shackle);
    QLinearGradient Lock(0, 74, 0, 116);
    Lock.setColorAt(0, QColor(0x3b, 0x7d, 0xd8));
    Lock.setColorAt(1, QColor(0x1f, 0x4f, 0x9a));
    Painter.setPen(QPen(QColor(0x16, 0x32, 0x5f), 3));
    Painter.setBrush(Lock);
    Painter.drawRoundedRect(QRectF(40, 74, 56, 42), 7, 7);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0x0e, 0x23, 0x47));
    Painter.drawEllipse(QPointF(68, 91), 6, 6);
    Painter.drawRoundedRect(QRectF(65, 93, 6, 13), 2, 2);
    return Picture;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon Icon;
    for (const int Size : {16, 22, 24, 32, 48, 64, 128, 256})
        Icon.addPixmap(Drawn(Size));
    return Icon;
}
