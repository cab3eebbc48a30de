/*
 * Implements DrawSurface for the renderer's tests. Metric and colour queries answer with
 * constants, and the colour and mode setters only store what the matching getters return. TextOut,
 * FillSolidRect, DrawLine and DrawImage each append one record to the matching public vector.
 * Tests render through it and then read texts, lines, fills and images in call order; records pile
 * up across draws until Clear. Pictures come only from LoadImageResource's short list, and
 * ReadPixels returns a uniform image of the asked size.
 */
#pragma once
// A drawing surface with fixed metrics for layout tests: every character is 8 pixels wide, the
// cell is 16 high (ascent 13, descent 3); it records what is drawn instead of painting.

#include "platform/ui/DrawSurface.h"

#include <string>
#include <vector>

class FixedMetricSurface : public DrawSurface {
public:
    static constexpr int kCharWidth = 8;
    static constexpr int kHeight = 16;
    static constexpr int kAscent = 13;
    static constexpr int kDescent = 3;

    struct Text {
        int x, y;
        std::u16string text;
        COLORREF colour;
        int advance;
    };
    struct Line {
        int x1, y1, x2, y2;
        COLORREF colour;
        int width;
    };
    struct Image {
        int x, y, width, height;
    };

    int LogPixelsY() const override { return 96; }
    // Each system colour is the grey whose three components equal its index, so a test can tell
    // which index was asked for: index 15 gives RGB(15, 15, 15).
    COLORREF SysColor(int index) const override { return RGB(index, index, index); }
    TextMetrics GetTextMetrics() const override { return {kHeight, kAscent, kDescent, 8}; }
    DrawSize GetTextExtent(std::u16string_view text) const override
    {
        return {static_cast<int>(text.size()) * kCharWidth, kHeight};
    }
    int TextOut(int x, int y, std::u16string_view text) override
    {
        int advance = 0;
        // Every character advances 8 pixels, and a space also takes NextSpaceExtra() from the base
        // class, so a justified line shows its spread in the recorded advance: seven characters
        // with one widened space can record 80.
        for (char16_t c : text)
            advance += kCharWidth + (c == u' ' ? NextSpaceExtra() : 0);
        texts.push_back({x, y, std::u16string(text), m_text, advance});
        return advance;
    }
    void SetTextColor(COLORREF c) override { m_text = c; }
    void SetBkColor(COLORREF c) override { m_back = c; }
    void SetBkMode(int mode) override { m_mode = mode; }
    COLORREF GetTextColor() const override { return m_text; }
    COLORREF GetBkColor() const override { return m_back; }
    int GetBkMode() const override { return m_mode; }
    void FillSolidRect(const DrawRect& rect, COLORREF colour) override { fills.push_back({rect, colour}); }
    void DrawLine(int x1, int y1, int x2, int y2, COLORREF colour, int width, PenStyle) override
    {
        lines.push_back({x1, y1, x2, y2, colour, width});
    }
    void DrawImage(int x, int y, const PixelImage& image, bool) override
    {
        images.push_back({x, y, image.width, image.height});
    }
    PixelImage ReadPixels(const DrawRect& rect) const override
    {
        return PixelImage(rect.Width(), rect.Height(), 0xFFFFFFFFu);
    }
    // Icons of the standard ids and bitmap 100 (20 x 10) exist; nothing else does.
    std::optional<PixelImage> LoadImageResource(ImageKind kind, int id, int width, int height) const override
    {
        // An icon asked with a width or height of 0 or below comes back 32 pixels in that
        // direction; the bitmap ignores the size asked.
        if (kind == ImageKind::Icon && id >= IDI_HAND && id <= IDI_ASTERISK)
            return PixelImage(width > 0 ? width : 32, height > 0 ? height : 32, 0xFF0000FFu);
        if (kind == ImageKind::Bitmap && id == 100)
            return PixelImage(20, 10, 0xFF00FF00u);
        return std::nullopt;
    }

    // Runs are joined in draw order with no separator, so text split over several runs or lines
    // reads as one string.
    std::u16string AllText() const
    {
        std::u16string all;
        for (const auto& t : texts)
            all += t.text;
        return all;
    }
    // Only the records are emptied; the stored text and background colours and the mode stay.
    void Clear()
    {
        texts.clear();
        lines.clear();
        fills.clear();
        images.clear();
    }

    // Records accumulate in call order across every draw until Clear.
    std::vector<Text> texts;
    std::vector<Line> lines;
    std::vector<std::pair<DrawRect, COLORREF>> fills;
    std::vector<Image> images;

private:
    COLORREF m_text = 0, m_back = 0xFFFFFF;
    int m_mode = 1;
};
