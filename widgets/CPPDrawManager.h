#pragma once
// Drawing primitives of the HTML renderer and the message box: fill effects, framed
// rectangles, lines, and icons, bitmaps and strip images with colour effects and shadows.

#include "platform/ui/DrawSurface.h"
#include "widgets/CeXDib.h"

#include <optional>

// Fill effects, as the markup names them.
enum FillEffect {
    EFFECT_NONE = -1,
    EFFECT_SOLID = 0,
    EFFECT_HGRADIENT = 1,
    EFFECT_VGRADIENT = 2,
    EFFECT_HCGRADIENT = 3,
    EFFECT_VCGRADIENT = 4,
    EFFECT_3HGRADIENT = 5,
    EFFECT_3VGRADIENT = 6,
    EFFECT_NOISE = 7,
    EFFECT_DIAGSHADE = 8,
    EFFECT_HSHADE = 9,
    EFFECT_VSHADE = 10,
    EFFECT_HBUMP = 11,
    EFFECT_VBUMP = 12,
    EFFECT_SOFTBUMP = 13,
    EFFECT_HARDBUMP = 14,
    EFFECT_METAL = 15,
};

// Image effect flags.
enum ImageEffect : unsigned {
    IMAGE_EFFECT_NONE = 0,
    IMAGE_EFFECT_GRAYEN = 0x1,
    IMAGE_EFFECT_DARKEN = 0x2,
    IMAGE_EFFECT_LIGHTEN = 0x4,
    IMAGE_EFFECT_MONOCHROME = 0x8,
    IMAGE_EFFECT_SHADOW = 0x100,
    IMAGE_EFFECT_SOFTSHADOW = 0x200,
    IMAGE_EFFECT_INVERT = 0x8000,
};

// Framed rectangle kinds (the border styles of the markup).
enum FrameKind {
    FRAME_NONE = 0,
    FRAME_SOLID = 1,
    FRAME_DASH = 2,
    FRAME_DOT = 3,
    FRAME_DASHDOT = 4,
    FRAME_DASHDOTDOT = 5,
    FRAME_DOUBLE = 6
};

struct ImageShadow {
    bool on = false;
    int dx = 0, dy = 0;   // offsets
    int softness = 0;     // blur window of a soft shadow
    int darkness = 0;     // 0 to 255: how much a soft shadow darkens the background
    COLORREF colour = 0;  // colour of a hard shadow
};

class CPPDrawManager {
public:
    CPPDrawManager() = default;
    virtual ~CPPDrawManager() = default;

    void FillEffect(DrawSurface& dc, int effect, const DrawRect& rect, COLORREF begin, COLORREF middle = 0,
                    COLORREF end = 0, int granularity = 0);
    void DrawRectangle(DrawSurface& dc, int left, int top, int right, int bottom, COLORREF light, COLORREF dark,
                       int kind, int width = 1);
    void DrawLine(DrawSurface& dc, int x1, int y1, int x2, int y2, COLORREF colour, int width = 1);

    void DrawIconWithEffects(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& icon,
                             unsigned effects, const ImageShadow& shadow, COLORREF effectColour);
    void DrawBitmapWithEffects(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& bitmap,
                               COLORREF transparent, unsigned effects, const ImageShadow& shadow,
                               COLORREF effectColour);
    void DrawStripImage(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& strip, int count,
                        int index, COLORREF transparent, unsigned effects, const ImageShadow& shadow,
                        COLORREF effectColour);
    static DrawSize GetBitmapSize(const std::optional<PixelImage>& bitmap);
    void BlendWithAlpha(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& source);

    // Whether the last image drawn carried per-pixel alpha.
    bool LastImageHadAlpha() const { return m_alphaBitmap; }

    // The colour effects alone, on a copy of an image (alpha 0 pixels are left out).
    static PixelImage ApplyColourEffects(const PixelImage& image, unsigned effects, COLORREF effectColour);

private:
    void Gradient(DrawSurface& dc, const DrawRect& rect, COLORREF from, COLORREF to, bool horizontal);
    void TexturedFill(DrawSurface& dc, int effect, const DrawRect& rect, COLORREF begin, COLORREF middle, COLORREF end,
                      int granularity);
    void DrawPrepared(DrawSurface& dc, int x, int y, const PixelImage& image, const ImageShadow& shadow,
                      unsigned effects);

    CCeXDib m_dib;
    bool m_alphaBitmap = false;
};
