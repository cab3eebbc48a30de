#pragma once
// DrawSurface over a QPainter: the surface the program paints message boxes and images with.

#include "platform/ui/DrawSurface.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>

class QPainter;
class QPaintDevice;

// The plain 10-point font every renderer text and message-box button uses, at the given
// vertical resolution (height -MulDiv(10, dpi, 72) in the old terms).
QFont PlainTextFont(int logPixelsY);

// The current value of a system colour (from the application palette when there is one).
COLORREF QtSysColor(int index);

inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class QtDrawSurface final : public DrawSurface {
public:
    // Paints through `painter`, which must stay active for the surface's life.
    explicit QtDrawSurface(QPainter& painter, int logPixelsY = 96);

    int LogPixelsY() const override { return m_logPixelsY; }
    COLORREF SysColor(int index) const override { return QtSysColor(index); }

    TextMetrics GetTextMetrics() const override;
    DrawSize GetTextExtent(std::u16string_view text) const override;
    int TextOut(int x, int y, std::u16string_view text) override;
    void SetTextColor(COLORREF colour) override { m_text = colour; }
    void SetBkColor(COLORREF colour) override { m_background = colour; }
    void SetBkMode(int mode) override { m_bkMode = mode; }
    COLORREF GetTextColor() const override { return m_text; }
    COLORREF GetBkColor() const override { return m_background; }
    int GetBkMode() const override { return m_bkMode; }

    void FillSolidRect(const DrawRect& rect, COLORREF colour) override;
    void DrawLine(int x1, int y1, int x2, int y2, COLORREF colour, int width, PenStyle style) override;
    void DrawImage(int x, int y, const PixelImage& image, bool useAlpha) override;
    PixelImage ReadPixels(const DrawRect& rect) const override;
    std::optional<PixelImage> LoadImageResource(ImageKind kind, int id, int width, int height) const override;

private:
    QPainter& m_painter;
    int m_logPixelsY;
    QFont m_font;
    QFontMetrics m_metrics;
    COLORREF m_text = 0;
    COLORREF m_background = 0xFFFFFF;
    int m_bkMode = 1;
};
