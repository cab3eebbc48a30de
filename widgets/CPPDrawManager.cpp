/*
 * Draws the renderer's fills, framed rectangles, lines and images onto a DrawSurface. FillEffect
 * either fills the rectangle with banded gradients or hands it to TexturedFill, which computes one
 * palette index per pixel in the shared m_dib and blits that image in one call. The image paths
 * first scale the source and settle its alpha. They then run ApplyColourEffects, and DrawPrepared
 * paints any shadow before the image itself. m_alphaBitmap is overwritten by every icon, bitmap or
 * strip draw, so LastImageHadAlpha reports only the most recent one.
 */
#include "widgets/CPPDrawManager.h"

#include "widgets/SeededRandom.h"

#include <algorithm>
#include <cmath>

namespace {

// Number of colour steps in a gradient, whatever the rectangle's extent. A rectangle narrower than
// this leaves some bands empty.
constexpr int kBands = 64;

// Mixes two colours channel by channel with integer division: i = 0 gives a and i = n gives b.
// Example: red 200 mixed with red 0 at i 16, n 64 gives 200*48/64 = 150. n must not be zero.
COLORREF MixColour(COLORREF a, COLORREF b, int i, int n)
{
    return RGB((GetRValue(a) * (n - i) + GetRValue(b) * i) / n, (GetGValue(a) * (n - i) + GetGValue(b) * i) / n,
               (GetBValue(a) * (n - i) + GetBValue(b) * i) / n);
}

int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

// Replaces the red, green and blue bytes of an ARGB pixel with clamped values and keeps its alpha
// byte.
std::uint32_t WithChannels(std::uint32_t p, int r, int g, int b)
{
    return (p & 0xFF000000u) | (std::uint32_t(Clamp255(r)) << 16) | (std::uint32_t(Clamp255(g)) << 8)
           | std::uint32_t(Clamp255(b));
}

// Nearest-neighbour resampling: each output pixel takes the source pixel at the proportionally
// scaled coordinate. For example, a 32-wide source drawn 16 wide takes columns 0, 2, 4 and so on.
// A nonpositive or unchanged target size returns the image as it is.
PixelImage Scaled(const PixelImage& image, int width, int height)
{
    if (image.Empty() || width <= 0 || height <= 0 || (width == image.width && height == image.height))
        return image;
    PixelImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.At(x, y) = image.At(x * image.width / width, y * image.height / height);
    return out;
}

// True as soon as any pixel has a nonzero alpha byte. An image whose alpha is zero everywhere
// counts as having no alpha.
bool HasAlpha(const PixelImage& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0; });
}

}  // namespace

// Integer band bounds make the bands tile the rectangle exactly. Example: extent 100 gives band 0
// from 0 to 1 and band 1 from 1 to 3. Each band takes the colour mixed at its own index, so the
// last band stops one step short of the end colour.
void CPPDrawManager::Gradient(DrawSurface& dc, const DrawRect& rect, COLORREF from, COLORREF to, bool horizontal)
{
    const int extent = horizontal ? rect.Width() : rect.Height();
    if (extent <= 0)
        return;
    for (int i = 0; i < kBands; ++i) {
        const int start = i * extent / kBands;
        const int size = (i + 1) * extent / kBands - start;
        if (size <= 0)
            continue;  // empty band
        const COLORREF c = MixColour(from, to, i, kBands);
        if (horizontal)
            dc.FillSolidRect({rect.left + start, rect.top, rect.left + start + size, rect.bottom}, c);
        else
            dc.FillSolidRect({rect.left, rect.top + start, rect.right, rect.top + start + size}, c);
    }
}

// Mirrored gradients run begin to end and then back; the three-colour ones run begin to middle,
// then middle to end. Effect numbers from EFFECT_NOISE through EFFECT_METAL go to TexturedFill.
// Any other value, EFFECT_SOLID included, fills with the begin colour. EFFECT_NONE or an empty
// rectangle draws nothing.
void CPPDrawManager::FillEffect(DrawSurface& dc, int effect, const DrawRect& rect, COLORREF begin, COLORREF middle,
                                COLORREF end, int granularity)
{
    if (effect == EFFECT_NONE || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const bool horizontal = effect == EFFECT_HGRADIENT || effect == EFFECT_HCGRADIENT || effect == EFFECT_3HGRADIENT;
    // The split point rounds down, so for an odd size the second half gets the extra pixel.
    DrawRect first = rect, second = rect;
    if (horizontal)
        first.right = second.left = rect.left + rect.Width() / 2;
    else
        first.bottom = second.top = rect.top + rect.Height() / 2;
    switch (effect) {
    case EFFECT_HGRADIENT:
    case EFFECT_VGRADIENT: Gradient(dc, rect, begin, end, horizontal); break;
    case EFFECT_HCGRADIENT:
    case EFFECT_VCGRADIENT:
        Gradient(dc, first, begin, end, horizontal);
        Gradient(dc, second, end, begin, horizontal);
        break;
    case EFFECT_3HGRADIENT:
    case EFFECT_3VGRADIENT:
        Gradient(dc, first, begin, middle, horizontal);
        Gradient(dc, second, middle, end, horizontal);
        break;
    default:
        if (effect >= EFFECT_NOISE && effect <= EFFECT_METAL)
            TexturedFill(dc, effect, rect, begin, middle, end, granularity);
        else
            dc.FillSolidRect(rect, begin);
        break;
    }
}

// Builds a w by h 8-bit image whose palette runs from end through middle to begin. Each pixel gets
// an index from the effect's shape plus a random disturbance of about plus or minus granularity,
// and the image is drawn at the rectangle's corner. If the image cannot be created, nothing is
// drawn.
void CPPDrawManager::TexturedFill(DrawSurface& dc, int effect, const DrawRect& rect, COLORREF begin, COLORREF middle,
                                  COLORREF end, int granularity)
{
    const int w = rect.Width(), h = rect.Height();
    if (!m_dib.CreateImage(w, h))
        return;
    // Palette: end colour (0) through the middle colour (128) to the begin colour (255).
    auto& pal = m_dib.Palette();
    for (int i = 0; i < 128; ++i) {
        const COLORREF c = MixColour(end, middle, i, 128);
        // Palette entries are stored as blue, green, red and a zero byte.
        pal[i] = {std::uint8_t(GetBValue(c)), std::uint8_t(GetGValue(c)), std::uint8_t(GetRValue(c)), 0};
    }
    for (int i = 128; i < 256; ++i) {
        // Dividing by 127 makes index 255 (i - 128 = 127) exactly the begin colour.
        const COLORREF c = MixColour(middle, begin, i - 128, 127);
        pal[i] = {std::uint8_t(GetBValue(c)), std::uint8_t(GetGValue(c)), std::uint8_t(GetRValue(c)), 0};
    }

    SeededRandom random;  // the same texture on every paint
    const int g = std::clamp(granularity, 0, 255);
    // Maps Next() onto roughly -g to +g by splitting the generator's range into 2g steps. With g 0
    // the generator is not consumed, so the sequence the metal strokes draw from differs from that
    // of a granular fill.
    auto disturbance = [&]() { return g == 0 ? 0 : random.Next() / (SeededRandom::kMax / (2 * g)) - g; };
    // S-shaped offset centred on 127: t = 0 gives -125 (truncated from -127³/16384), t = 127 gives
    // 0 and t = 255 gives 128.
    auto cubic = [](int t) { return (t - 127) * (t - 127) * (t - 127) / 16384; };
    // Clamping keeps shape plus disturbance from wrapping around the byte; for example, 128 + 128
    // is stored as 255.
    auto put = [&](int x, int y, int index) { m_dib.Index(x, y) = static_cast<std::uint8_t>(Clamp255(index)); };

    // Bevel width of the hard bump is a sixth of the width, at least 1 and at most 16 pixels; w 60
    // gives 10.
    const int bevel = std::max(1, std::min(16, w / 6));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Position scaled to 0..255 across the rectangle. A one-pixel side maps to 0 so that
            // no division by zero occurs.
            const int tx = w > 1 ? x * 255 / (w - 1) : 0;
            const int ty = h > 1 ? y * 255 / (h - 1) : 0;
            int index = 128;
            switch (effect) {
            case EFFECT_NOISE: index = 128; break;
            case EFFECT_DIAGSHADE: index = (tx + ty) / 2; break;
            case EFFECT_HSHADE: index = tx; break;
            case EFFECT_VSHADE: index = ty; break;
            // The factor (128 - g)/128 flattens the bump as granularity, and with it the noise,
            // grows. With g 128 only noise remains.
            case EFFECT_HBUMP: index = 128 + cubic(tx) * (128 - g) / 128; break;
            case EFFECT_VBUMP: index = 128 + cubic(ty) * (128 - g) / 128; break;
            case EFFECT_SOFTBUMP: index = 128 + (cubic(tx) + cubic(ty)) / 2 * (128 - g) / 128; break;
            case EFFECT_HARDBUMP: {
                // Distance to the nearest border. Inside the bevel, pixels measured from the left
                // or top side are bright, falling from 255 toward 192. Pixels nearer the right or
                // bottom side are dark, rising from 0 toward 63.
                const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                if (edge < bevel)
                    index = (x == edge || y == edge) ? 255 - edge * 64 / bevel : edge * 64 / bevel;  // lit top-left
                else
                    index = 128 + cubic(255 - (tx + ty) / 2) * (128 - g) / 128;
                break;
            }
            case EFFECT_METAL: index = 0; break;
            default: break;
            }
            // The metal base is written as index 0 without noise, so the strokes below stand out
            // against it.
            put(x, y, effect == EFFECT_METAL ? 0 : index + disturbance());
        }
    }
    // Draws 200 strokes, each starting at a random point, 1 to a quarter of the width long, with
    // an index from 64 to 255, and clipped at the right edge.
    if (effect == EFFECT_METAL) {
        // Short bright strokes over the dark base.
        for (int s = 0; s < 200; ++s) {
            const int x0 = random.Next() % w, y0 = random.Next() % h;
            const int length = 1 + random.Next() % std::max(1, w / 4);
            const int index = 64 + random.Next() % 192;
            for (int x = x0; x < std::min(w, x0 + length); ++x)
                put(x, y0, index + disturbance());
        }
    }
    m_dib.DrawImage(dc, rect.left, rect.top);
}

// The top and left edges use the light colour and the right and bottom edges the dark one.
// FRAME_SOLID and FRAME_DOUBLE draw with a solid pen. FRAME_DOUBLE adds a second frame inset by
// twice the pen width, which is skipped when that leaves no area.
void CPPDrawManager::DrawRectangle(DrawSurface& dc, int left, int top, int right, int bottom, COLORREF light,
                                   COLORREF dark, int kind, int width)
{
    if (kind == FRAME_NONE || width < 1)
        return;
    PenStyle style = PenStyle::Solid;
    switch (kind) {
    case FRAME_DASH: style = PenStyle::Dash; break;
    case FRAME_DOT: style = PenStyle::Dot; break;
    case FRAME_DASHDOT: style = PenStyle::DashDot; break;
    case FRAME_DASHDOTDOT: style = PenStyle::DashDotDot; break;
    default: break;
    }
    auto frame = [&](int l, int t, int r, int b) {
        if (r - l <= 0 || b - t <= 0)
            return;
        // The pen runs inside the rectangle: centre lines inset by half the pen width.
        const int inset = width / 2;
        // Example: width 3 gives inset 1 and far 1, so the lines lie on t+1 and b-2 and the pen
        // covers t..t+2 and b-3..b-1.
        const int far = width - 1 - inset;
        const int L = l + inset, T = t + inset, R = r - 1 - far, B = b - 1 - far;
        // Each edge spans the full rectangle. The dark edges are drawn last, so they cover the
        // light ones at the top-right and bottom-left corners.
        dc.DrawLine(l, T, r, T, light, width, style);
        dc.DrawLine(L, t, L, b, light, width, style);
        dc.DrawLine(R, t, R, b, dark, width, style);
        dc.DrawLine(l, B, r, B, dark, width, style);
    };
    frame(left, top, right, bottom);
    if (kind == FRAME_DOUBLE)
        frame(left + 2 * width, top + 2 * width, right - 2 * width, bottom - 2 * width);
}

void CPPDrawManager::DrawLine(DrawSurface& dc, int x1, int y1, int x2, int y2, COLORREF colour, int width)
{
    if (width < 1)
        return;
    dc.DrawLine(x1, y1, x2, y2, colour, width, PenStyle::Solid);
}

// Effects apply in a fixed order whatever bits are set: grey, darken, lighten, monochrome, invert.
// So monochrome discards the three before it, and MONOCHROME with INVERT on white gives black.
// Grey uses luma weights: (100, 200, 50) becomes 153. Shadow bits have no effect here.
PixelImage CPPDrawManager::ApplyColourEffects(const PixelImage& image, unsigned effects, COLORREF effectColour)
{
    PixelImage out = image;
    for (auto& p : out.pixels) {
        if ((p >> 24) == 0)
            continue;  // transparent: left out of the change
        int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
            b = static_cast<int>(p & 0xFF);
        if (effects & IMAGE_EFFECT_GRAYEN) {
            const int grey = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
            r = g = b = grey;
        }
        if (effects & IMAGE_EFFECT_DARKEN) {
            r = static_cast<int>(r * 0.75);
            g = static_cast<int>(g * 0.75);
            b = static_cast<int>(b * 0.75);
        }
        if (effects & IMAGE_EFFECT_LIGHTEN) {
            r = std::min(255, static_cast<int>(r * 1.25));
            g = std::min(255, static_cast<int>(g * 1.25));
            b = std::min(255, static_cast<int>(b * 1.25));
        }
        if (effects & IMAGE_EFFECT_MONOCHROME) {
            r = GetRValue(effectColour);
            g = GetGValue(effectColour);
            b = GetBValue(effectColour);
        }
        if (effects & IMAGE_EFFECT_INVERT) {
            r = 255 - r;
            g = 255 - g;
            b = 255 - b;
        }
        p = WithChannels(p, r, g, b);
    }
    return out;
}

// The shadow is painted first and the image over it with alpha. A shadow appears when a shadow
// flag is set or shadow.on is true, and only when its offset is nonzero.
void CPPDrawManager::DrawPrepared(DrawSurface& dc, int x, int y, const PixelImage& image, const ImageShadow& shadow,
                                  unsigned effects)
{
    const bool wantsShadow = (effects & (IMAGE_EFFECT_SHADOW | IMAGE_EFFECT_SOFTSHADOW)) || shadow.on;
    if (wantsShadow && (shadow.dx != 0 || shadow.dy != 0)) {
        const int sx = x + shadow.dx, sy = y + shadow.dy;
        // Darkens the background by darkness times the share of opaque pixels in a (2r+1)-square
        // window. Example: softness 4 gives r 2 and a 25-pixel window; 10 covered pixels at
        // darkness 200 give amount 80, so each channel keeps 175/255. The darkening stays within
        // the image's rectangle shifted by the offset, and the result is written back opaque.
        if (effects & IMAGE_EFFECT_SOFTSHADOW) {
            // Coverage of the mask averaged over the blur window; outside the image counts as empty.
            const int radius = std::max(0, shadow.softness / 2);
            PixelImage background = dc.ReadPixels({sx, sy, sx + image.width, sy + image.height});
            for (int j = 0; j < image.height; ++j)
                for (int i = 0; i < image.width; ++i) {
                    int covered = 0, total = 0;
                    for (int v = j - radius; v <= j + radius; ++v)
                        for (int u = i - radius; u <= i + radius; ++u) {
                            ++total;
                            if (u >= 0 && v >= 0 && u < image.width && v < image.height && (image.At(u, v) >> 24))
                                ++covered;
                        }
                    const int amount = covered * std::clamp(shadow.darkness, 0, 255) / std::max(1, total);
                    std::uint32_t& p = background.At(i, j);
                    p = WithChannels(0xFF000000u, static_cast<int>((p >> 16) & 0xFF) * (255 - amount) / 255,
                                     static_cast<int>((p >> 8) & 0xFF) * (255 - amount) / 255,
                                     static_cast<int>(p & 0xFF) * (255 - amount) / 255);
                }
            dc.DrawImage(sx, sy, background, false);
        } else {
            // Every pixel with nonzero alpha becomes the shadow colour and all others become fully
            // transparent, so the shadow keeps the image's outline.
            PixelImage mask = image;
            for (auto& p : mask.pixels)
                p = (p >> 24) ? ArgbFromColorRef(shadow.colour) : 0u;
            dc.DrawImage(sx, sy, mask, true);
        }
    }
    dc.DrawImage(x, y, image, true);
}

void CPPDrawManager::DrawIconWithEffects(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& icon,
                                         unsigned effects, const ImageShadow& shadow, COLORREF effectColour)
{
    if (icon.Empty())
        return;
    PixelImage image = Scaled(icon, width, height);
    // The alpha test runs on the scaled image, which is the one actually drawn, and it updates
    // LastImageHadAlpha.
    m_alphaBitmap = HasAlpha(image);
    if (!m_alphaBitmap)
        for (auto& p : image.pixels)
            p |= 0xFF000000u;  // an icon without alpha is opaque
    DrawPrepared(dc, x, y, ApplyColourEffects(image, effects, effectColour), shadow, effects);
}

void CPPDrawManager::DrawBitmapWithEffects(DrawSurface& dc, int x, int y, int width, int height,
                                           const PixelImage& bitmap, COLORREF transparent, unsigned effects,
                                           const ImageShadow& shadow, COLORREF effectColour)
{
    if (bitmap.Empty())
        return;
    PixelImage image = Scaled(bitmap, width, height);
    m_alphaBitmap = HasAlpha(image);
    // The key compares only the red, green and blue bits. Alpha is tested before keying, so masked
    // pixels do not change m_alphaBitmap. Matching pixels become transparent even in an alpha
    // image.
    const std::uint32_t key = ArgbFromColorRef(transparent, 0) & 0x00FFFFFFu;
    for (auto& p : image.pixels) {
        if ((p & 0x00FFFFFFu) == key)
            p = 0;  // the transparent colour is masked out
        else if (!m_alphaBitmap)
            p |= 0xFF000000u;
    }
    DrawPrepared(dc, x, y, ApplyColourEffects(image, effects, effectColour), shadow, effects);
}

void CPPDrawManager::DrawStripImage(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& strip,
                                    int count, int index, COLORREF transparent, unsigned effects,
                                    const ImageShadow& shadow, COLORREF effectColour)
{
    if (strip.Empty() || count <= 0 || index < 0 || index >= count)
        return;
    // Integer division leaves leftover columns at the right unused: width 100 with count 3 gives
    // cell 33, and index 2 takes columns 66 to 98.
    const int cell = strip.width / count;
    if (cell <= 0)
        return;
    PixelImage one(cell, strip.height);
    for (int j = 0; j < strip.height; ++j)
        for (int i = 0; i < cell; ++i)
            one.At(i, j) = strip.At(index * cell + i, j);
    DrawBitmapWithEffects(dc, x, y, width, height, one, transparent, effects, shadow, effectColour);
}

// A missing or empty image measures 0 by 0.
DrawSize CPPDrawManager::GetBitmapSize(const std::optional<PixelImage>& bitmap)
{
    if (!bitmap || bitmap->Empty())
        return {0, 0};
    return {bitmap->width, bitmap->height};
}

// Clips to the smaller of the requested and source sizes and blends source over the surface pixels
// per channel, with rounding. Example: source 255 at alpha 128 over 0 gives 128. The result is
// written back opaque.
void CPPDrawManager::BlendWithAlpha(DrawSurface& dc, int x, int y, int width, int height, const PixelImage& source)
{
    const int w = std::min(width, source.width), h = std::min(height, source.height);
    if (w <= 0 || h <= 0)
        return;
    PixelImage dest = dc.ReadPixels({x, y, x + w, y + h});
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::uint32_t s = source.At(i, j);
            std::uint32_t& d = dest.At(i, j);
            const double a = ((s >> 24) & 0xFF) / 255.0;
            auto mix = [a](std::uint32_t dv, std::uint32_t sv) {
                return static_cast<int>(std::lround(dv * (1.0 - a) + sv * a));
            };
            d = WithChannels(0xFF000000u, mix((d >> 16) & 0xFF, (s >> 16) & 0xFF),
                             mix((d >> 8) & 0xFF, (s >> 8) & 0xFF), mix(d & 0xFF, s & 0xFF));
        }
    dc.DrawImage(x, y, dest, false);
}
