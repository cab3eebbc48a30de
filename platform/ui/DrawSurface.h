#pragma once
// The small drawing interface that stands between our drawing code (the HTML renderer, the
// drawing manager, the message box) and the real painter. It holds only what that code needs
// of the old GDI device context: one plain text font with its metrics, text and background
// colours, solid fills, lines, 32-bit images and the program's own image resources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

struct DrawRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const DrawRect&) const = default;
};

struct DrawSize {
    int cx = 0, cy = 0;
    bool operator==(const DrawSize&) const = default;
};

struct DrawPoint {
    int x = 0, y = 0;
};

struct TextMetrics {
    int height = 0;  // character cell height (ascent + descent)
    int ascent = 0;
    int descent = 0;
    int xHeight = 0;  // height of a lower-case "x"
};

// A 32-bit image, pixels as 0xAARRGGBB rows from the top. Alpha 0 everywhere means the image
// carries no per-pixel alpha (as a plain bitmap).
struct PixelImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    PixelImage() = default;
    PixelImage(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0, fill)
    {}
    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

constexpr std::uint32_t ArgbFromColorRef(COLORREF c, int alpha = 255)
{
    return (static_cast<std::uint32_t>(alpha & 0xFF) << 24) | (static_cast<std::uint32_t>(GetRValue(c)) << 16)
           | (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}
constexpr COLORREF ColorRefFromArgb(std::uint32_t p)
{
    return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

enum class PenStyle {
    Solid,
    Dash,
    Dot,
    DashDot,
    DashDotDot
};
enum class ImageKind {
    Icon,
    Bitmap
};

// System colour indexes as the markup's colour names refer to them.
enum SysColorIndex {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_3DFACE = COLOR_BTNFACE,
    COLOR_3DSHADOW = COLOR_BTNSHADOW,
    COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
};

// The standard message icons, by the resource ids the message box asks for.
enum StandardIconId {
    IDI_HAND = 32513,
    IDI_QUESTION = 32514,
    IDI_EXCLAMATION = 32515,
    IDI_ASTERISK = 32516
};

constexpr int kSystemIconSize = 32;  // SM_CXICON / SM_CYICON

class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    virtual int LogPixelsY() const = 0;
    virtual COLORREF SysColor(int index) const = 0;

    // Text, always in the one plain font of the surface.
    virtual TextMetrics GetTextMetrics() const = 0;
    // Extent without justification: what layout decisions are made on.
    virtual DrawSize GetTextExtent(std::u16string_view text) const = 0;
    // Draws with (x, y) the top-left of the text cell; returns the advance, justification included.
    virtual int TextOut(int x, int y, std::u16string_view text) = 0;
    virtual void SetTextColor(COLORREF colour) = 0;
    virtual void SetBkColor(COLORREF colour) = 0;
    virtual void SetBkMode(int mode) = 0;  // 1 transparent, 2 opaque
    virtual COLORREF GetTextColor() const = 0;
    virtual COLORREF GetBkColor() const = 0;
    virtual int GetBkMode() const = 0;

    // Spreads `extra` pixels over the next `breakCount` spaces drawn; (0, 0) switches it off.
    void SetTextJustification(int extra, int breakCount)
    {
        m_justifyExtra = breakCount > 0 ? extra : 0;
        m_justifyBreaks = breakCount > 0 ? breakCount : 0;
        m_justifyUsed = 0;
    }

    virtual void FillSolidRect(const DrawRect& rect, COLORREF colour) = 0;
    // From (x1, y1) to (x2, y2), the end point excluded as GDI does.
    virtual void DrawLine(int x1, int y1, int x2, int y2, COLORREF colour, int width, PenStyle style) = 0;
    // Composes the image at (x, y) by its alpha (an image without alpha is drawn opaque).
    virtual void DrawImage(int x, int y, const PixelImage& image, bool useAlpha) = 0;
    // Reads what is drawn so far; pixels outside the surface read as white.
    virtual PixelImage ReadPixels(const DrawRect& rect) const = 0;

    // Images only from the program's own resources; nothing for an unknown id.
    virtual std::optional<PixelImage> LoadImageResource(ImageKind kind, int id, int width, int height) const = 0;

protected:
    bool JustificationActive() const { return m_justifyBreaks > 0 && m_justifyUsed < m_justifyBreaks; }

    // Extra pixels for the next space drawn under justification.
    int NextSpaceExtra()
    {
        if (m_justifyBreaks <= 0 || m_justifyUsed >= m_justifyBreaks)
            return 0;
        const int i = m_justifyUsed++;
        return (i + 1) * m_justifyExtra / m_justifyBreaks - i * m_justifyExtra / m_justifyBreaks;
    }

private:
    int m_justifyExtra = 0;
    int m_justifyBreaks = 0;
    int m_justifyUsed = 0;
};
