/*
 * Gathers stateless helpers for fonts, palettes, edges and placement, which work only on what they
 * are passed and on the current screen.
 */
#include "ui/qt/Look.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

QFont FontOf(const QString& Family, int PixelSize)
{
    QFont Font;
    // Metric-compatible stand-ins keep the layout where the originals are missing.
    if (Family == "Courier New")
        Font.setFamilies({"Courier New", "Liberation Mono", "monospace"});
    else
        Font.setFamilies({Family, "Arial", "Liberation Sans", "sans-serif"});
    Font.setStyleHint(Family == "Courier New" ? QFont::TypeWriter : QFont::SansSerif);
    Font.setPixelSize(PixelSize);
    return Font;
}

QFont DialogFont() { return FontOf("MS Sans Serif", 11); }

int TextWidth(const QFont& Font, const QString& Text)
{
    QFont Doubled = Font;
    // Needs a font sized in pixels, as FontOf makes them; pixelSize() is -1 for one sized in
    // points. Widths of 77.2 at single size and 155.6 at double give max(77.2, 77.8), rounded up
    // to 78.
    Doubled.setPixelSize(Font.pixelSize() * 2);
    const qreal Single = QFontMetricsF(Font).horizontalAdvance(Text);
    const qreal Double = QFontMetricsF(Doubled).horizontalAdvance(Text) / 2;
    return static_cast<int>(std::ceil(std::max(Single, Double)));
}

QPalette FacePalette(QPalette Theme)
{
    const QColor Face = Theme.color(QPalette::Button);
    Theme.setColor(QPalette::Window, Face);
    // Lightness runs from 0 to 255, so a face of 0xF0F0F0 (240) gets the greys and one of 0x303030
    // (48) does not.
    if (Face.lightness() >= 128) {
        Theme.setColor(QPalette::Light, QColor(0xFFFFFF));
        Theme.setColor(QPalette::Dark, QColor(0x808080));
        Theme.setColor(QPalette::Shadow, QColor(0x404040));
    }
    return Theme;
}

void DrawEdges(QPainter& Painter, const QRect& Box, const QColor& TopLeft, const QColor& BottomRight)
{
    Painter.fillRect(QRect(Box.left(), Box.top(), Box.width(), 1), TopLeft);
    Painter.fillRect(QRect(Box.left(), Box.top(), 1, Box.height()), TopLeft);
    // Drawn last, so the top right and bottom left corner pixels take the BottomRight colour.
    Painter.fillRect(QRect(Box.left(), Box.bottom(), Box.width(), 1), BottomRight);
    Painter.fillRect(QRect(Box.right(), Box.top(), 1, Box.height()), BottomRight);
}

void CentreOnScreen(QWidget& Window)
{
    const QScreen* Screen = Window.screen() != nullptr ? Window.screen() : QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    // The frame, where the window has one, is what the user sees centred.
    QRect Frame(QPoint(0, 0), Window.frameGeometry().size());
    // The available area leaves out task bars and the like. In one of 1920 x 1040 at the origin, a
    // 490 x 340 frame goes to (715, 350).
    Frame.moveCenter(Screen->availableGeometry().center());
    Window.move(Frame.topLeft());
}
