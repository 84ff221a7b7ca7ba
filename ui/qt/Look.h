#pragma once
// What the three windows share in their look and placement: the fonts, the
// widths their texts need, the face colours, the centre of the screen.

#include <QFont>
#include <QPalette>
#include <QString>

class QPainter;
class QRect;
class QWidget;

// The named font, or its metric-compatible stand-in where it is missing.
QFont FontOf(const QString& Family, int PixelSize);
QFont DialogFont();

// The width a text needs in a font, whole pixels, at one and at two device
// pixels per pixel, where glyphs are hinted to a finer grid.
int TextWidth(const QFont& Font, const QString& Text);

// The theme's palette with the window face in the button colour. A light
// theme gets the classic 3-D greys for the edges, as the window always had;
// a dark theme keeps its own, which suit its darker face.
QPalette FacePalette(QPalette Theme);

// The one-pixel 3-D edges on the outermost pixels of Box: TopLeft along the
// top and left, BottomRight along the bottom and right. Filled, not stroked,
// so that they cover those pixels whole at any device pixel ratio.
void DrawEdges(QPainter& Painter, const QRect& Box, const QColor& TopLeft, const QColor& BottomRight);

// Moves a top-level window so that it opens in the middle of its screen.
void CentreOnScreen(QWidget& Window);
