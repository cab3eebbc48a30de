// The drawing manager on real images through the QPainter surface.

#include "platform/ui/QtDrawSurface.h"
#include "widgets/CPPDrawManager.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace {

// The canvas background: a pixel still equal to kWhite was left untouched by the drawing.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A white RGB32 image. Each Paint call builds a new QPainter, surface and manager, so nothing
// carries over between calls. The painter ends when Paint returns, before At reads any pixel.
struct Canvas {
    QImage image;
    Canvas(int w, int h) : image(w, h, QImage::Format_RGB32) { image.fill(Qt::white); }

    template <typename F>
    void Paint(F&& f)
    {
        QPainter painter(&image);
        QtDrawSurface surface(painter);
        CPPDrawManager manager;
        f(manager, surface);
    }
    COLORREF At(int x, int y) const
    {
        const QRgb p = image.pixel(x, y);
        // Rebuilds a COLORREF from the pixel's channels, so results compare directly with the RGB
        // values passed to the manager.
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
};

TEST(DrawManager, VerticalGradientOverTenRowsFillsTenBands)
{
    Canvas c(4, 10);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.FillEffect(s, EFFECT_VGRADIENT, {0, 0, 4, 10}, RGB(0, 0, 0), 0, RGB(255, 255, 255));
    });
    std::set<COLORREF> rows;
    for (int y = 0; y < 10; ++y)
        rows.insert(c.At(1, y));
    // Each of the ten rows takes a different band of the sixty-four, so ten distinct colours
    // appear. Row 9 falls in band 63, and 255 x 63 / 64 = 251.0.
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(c.At(0, 0), RGB(23, 23, 23));     // bands 0 to 5 are empty; band 6: 255 x 6 / 64
    EXPECT_EQ(c.At(0, 9), RGB(251, 251, 251));  // band 63: 255 x 63 / 64
}

TEST(DrawManager, HorizontalGradientHasSixtyFourBands)
{
    Canvas c(128, 2);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.FillEffect(s, EFFECT_HGRADIENT, {0, 0, 128, 2}, RGB(255, 0, 0), 0, RGB(0, 0, 255));
    });
    std::set<COLORREF> columns;
    for (int x = 0; x < 128; ++x)
        columns.insert(c.At(x, 0));
    // 128 pixels over 64 bands gives two pixels per band, and 64 distinct colours. The first band
    // is exactly the begin colour.
    EXPECT_EQ(columns.size(), 64u);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));  // each band is two pixels wide
}

TEST(DrawManager, ThreeColourGradientPassesTheMiddleColour)
{
    Canvas c(2, 128);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.FillEffect(s, EFFECT_3VGRADIENT, {0, 0, 2, 128}, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255));
    });
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    // Row 64 of 128 is the midpoint, where the colour is exactly the middle colour.
    EXPECT_EQ(c.At(0, 64), RGB(0, 255, 0));
}

TEST(DrawManager, SolidAndUnknownEffectsFillWithTheBeginColour)
{
    Canvas c(10, 10);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.FillEffect(s, EFFECT_SOLID, {0, 0, 5, 10}, RGB(1, 2, 3));
        // Unknown effect 99 fills like EFFECT_SOLID. The EFFECT_NONE fill over the whole area
        // changes nothing: both halves keep their colours.
        m.FillEffect(s, 99, {5, 0, 10, 10}, RGB(4, 5, 6));
        m.FillEffect(s, EFFECT_NONE, {0, 0, 10, 10}, RGB(7, 8, 9));
    });
    EXPECT_EQ(c.At(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(c.At(9, 9), RGB(4, 5, 6));
}

TEST(DrawManager, TexturedFillsAreReproducible)
{
    // Each effect from EFFECT_NOISE to EFFECT_METAL is drawn by two separate managers. Identical
    // images show the result depends on the arguments given, not on which manager drew it.
    for (int effect = EFFECT_NOISE; effect <= EFFECT_METAL; ++effect) {
        Canvas a(40, 30), b(40, 30);
        auto fill = [effect](CPPDrawManager& m, DrawSurface& s) {
            m.FillEffect(s, effect, {0, 0, 40, 30}, RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 0), 20);
        };
        a.Paint(fill);
        b.Paint(fill);
        EXPECT_EQ(a.image, b.image) << "effect " << effect;
    }
    // Without granularity the noise is the middle colour everywhere.
    Canvas c(8, 8);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.FillEffect(s, EFFECT_NOISE, {0, 0, 8, 8}, RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255), 0);
    });
    EXPECT_EQ(c.At(3, 3), RGB(0, 200, 0));
}

TEST(DrawManager, RectangleKindZeroOrWidthZeroDrawsNothing)
{
    Canvas c(20, 20);
    // QImage copies share their data until written. Painting detaches c.image, so before keeps the
    // original pixels.
    const QImage before = c.image;
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.DrawRectangle(s, 2, 2, 18, 18, RGB(255, 0, 0), RGB(0, 0, 255), FRAME_NONE, 1);
        m.DrawRectangle(s, 2, 2, 18, 18, RGB(255, 0, 0), RGB(0, 0, 255), FRAME_SOLID, 0);
        // Besides the rectangle with FRAME_NONE and the one of width 0, a line of width 0 also
        // draws nothing.
        m.DrawLine(s, 0, 10, 20, 10, RGB(0, 0, 0), 0);
    });
    EXPECT_EQ(c.image, before);
}

TEST(DrawManager, DoubleRectangleDrawsTwoFramesTwoPixelsApart)
{
    constexpr COLORREF light = RGB(255, 0, 0), dark = RGB(0, 0, 255);
    Canvas c(60, 60);
    c.Paint(
        [&](CPPDrawManager& m, DrawSurface& s) { m.DrawRectangle(s, 10, 10, 50, 50, light, dark, FRAME_DOUBLE, 1); });
    // Left and top edges light, right and bottom dark, the inner frame 2 pixels inside.
    EXPECT_EQ(c.At(10, 30), light);
    EXPECT_EQ(c.At(11, 30), kWhite);
    EXPECT_EQ(c.At(12, 30), light);
    EXPECT_EQ(c.At(13, 30), kWhite);
    EXPECT_EQ(c.At(30, 10), light);
    EXPECT_EQ(c.At(30, 12), light);
    EXPECT_EQ(c.At(49, 30), dark);
    EXPECT_EQ(c.At(48, 30), kWhite);
    EXPECT_EQ(c.At(47, 30), dark);
    EXPECT_EQ(c.At(30, 49), dark);
    EXPECT_EQ(c.At(30, 47), dark);
    // The right edge sits at 49 and 50 stays white, so the right and bottom coordinates passed are
    // exclusive.
    EXPECT_EQ(c.At(50, 30), kWhite);
}

TEST(DrawManager, WideSolidFrameStaysInsideTheRectangle)
{
    Canvas c(30, 30);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        m.DrawRectangle(s, 5, 5, 25, 25, RGB(0, 0, 0), RGB(0, 0, 0), FRAME_SOLID, 3);
    });
    EXPECT_EQ(c.At(4, 15), kWhite);
    EXPECT_EQ(c.At(5, 15), RGB(0, 0, 0));
    EXPECT_EQ(c.At(7, 15), RGB(0, 0, 0));
    EXPECT_EQ(c.At(8, 15), kWhite);
    EXPECT_EQ(c.At(22, 15), RGB(0, 0, 0));
    EXPECT_EQ(c.At(24, 15), RGB(0, 0, 0));
    // A width-3 frame occupies 5 to 7 on the left and 22 to 24 on the right, growing inward from
    // the rectangle's edges.
    EXPECT_EQ(c.At(25, 15), kWhite);
}

struct EffectCase {
    unsigned effects;
    COLORREF expected;
};

class ColourEffectTest : public ::testing::TestWithParam<EffectCase> {};

// One known pixel RGB(100, 150, 200) drawn as an icon with each effect.
TEST_P(ColourEffectTest, ChangesTheKnownPixel)
{
    PixelImage icon(2, 2, ArgbFromColorRef(RGB(100, 150, 200)));
    icon.At(1, 1) = 0;  // a transparent pixel stays out of the change
    Canvas c(4, 4);
    c.Paint([&](CPPDrawManager& m, DrawSurface& s) {
        // The 2 x 2 icon is drawn at (1, 1). Canvas pixel (2, 2) is the icon's transparent pixel
        // and must stay white.
        m.DrawIconWithEffects(s, 1, 1, 2, 2, icon, GetParam().effects, {}, RGB(1, 2, 3));
    });
    EXPECT_EQ(c.At(1, 1), GetParam().expected);
    EXPECT_EQ(c.At(2, 2), kWhite);
}

// The expected values are three quarters for darken (150 gives 112), five quarters for lighten
// (150 gives 187) and 255 minus each channel for invert. Monochrome gives the last argument,
// RGB(1, 2, 3). Gray then invert is 255 - 140 = 115, so the gray step comes first.
INSTANTIATE_TEST_SUITE_P(Effects, ColourEffectTest,
                         ::testing::Values(EffectCase{IMAGE_EFFECT_NONE, RGB(100, 150, 200)},
                                           EffectCase{IMAGE_EFFECT_GRAYEN, RGB(140, 140, 140)},
                                           EffectCase{IMAGE_EFFECT_DARKEN, RGB(75, 112, 150)},
                                           EffectCase{IMAGE_EFFECT_LIGHTEN, RGB(125, 187, 250)},
                                           EffectCase{IMAGE_EFFECT_MONOCHROME, RGB(1, 2, 3)},
                                           EffectCase{IMAGE_EFFECT_INVERT, RGB(155, 105, 55)},
                                           EffectCase{IMAGE_EFFECT_GRAYEN | IMAGE_EFFECT_INVERT, RGB(115, 115, 115)}));

TEST(DrawManager, LightenStopsAt255)
{
    // 240 lightened by five quarters would be 300; each channel stops at 255.
    const PixelImage out = CPPDrawManager::ApplyColourEffects(PixelImage(1, 1, 0xFFF0F0F0u), IMAGE_EFFECT_LIGHTEN, 0);
    EXPECT_EQ(out.At(0, 0), 0xFFFFFFFFu);
}

TEST(DrawManager, BitmapLeavesTheTransparentColourOut)
{
    // Every pixel starts as magenta, the colour later passed as transparent, with alpha 0. Only
    // pixel (0, 0) is given a real colour.
    PixelImage bitmap(2, 1, ArgbFromColorRef(RGB(255, 0, 255), 0));
    bitmap.At(0, 0) = ArgbFromColorRef(RGB(10, 20, 30), 0);  // plain bitmap: no alpha
    Canvas c(4, 4);
    c.Paint([&](CPPDrawManager& m, DrawSurface& s) {
        m.DrawBitmapWithEffects(s, 0, 0, 2, 1, bitmap, RGB(255, 0, 255), IMAGE_EFFECT_NONE, {}, 0);
        EXPECT_FALSE(m.LastImageHadAlpha());
    });
    EXPECT_EQ(c.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(c.At(1, 0), kWhite);
}

TEST(DrawManager, StripImageDrawsTheChosenImage)
{
    // The 6 x 2 strip holds three 2 x 2 images. Only the second one, columns 2 and 3, is colour 9.
    // Arguments 3 and 1 select it, so the canvas shows 9.
    PixelImage strip(6, 2, ArgbFromColorRef(RGB(1, 1, 1)));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            strip.At(x, y) = ArgbFromColorRef(RGB(9, 9, 9));
    Canvas c(4, 4);
    c.Paint([&](CPPDrawManager& m, DrawSurface& s) {
        m.DrawStripImage(s, 0, 0, 2, 2, strip, 3, 1, RGB(255, 0, 255), IMAGE_EFFECT_NONE, {}, 0);
    });
    EXPECT_EQ(c.At(0, 0), RGB(9, 9, 9));
    EXPECT_EQ(c.At(1, 1), RGB(9, 9, 9));
}

TEST(DrawManager, HardShadowFallsAtItsOffset)
{
    PixelImage icon(2, 2, ArgbFromColorRef(RGB(200, 0, 0)));
    Canvas c(8, 8);
    ImageShadow shadow;
    shadow.dx = 2;
    shadow.dy = 2;
    shadow.colour = RGB(50, 50, 50);
    c.Paint([&](CPPDrawManager& m, DrawSurface& s) {
        m.DrawIconWithEffects(s, 0, 0, 2, 2, icon, IMAGE_EFFECT_SHADOW, shadow, 0);
    });
    // The icon at 0 to 1 covers its own shadow there. The shadow shows at offset 2, at 2 to 3, and
    // (5, 5) is past both.
    EXPECT_EQ(c.At(0, 0), RGB(200, 0, 0));
    EXPECT_EQ(c.At(3, 3), RGB(50, 50, 50));
    EXPECT_EQ(c.At(5, 5), kWhite);
}

TEST(DrawManager, BlendWithAlphaMixesByTheSourceAlpha)
{
    Canvas c(2, 2);
    c.Paint([](CPPDrawManager& m, DrawSurface& s) {
        s.FillSolidRect({0, 0, 2, 2}, RGB(0, 0, 0));
        PixelImage source(2, 2, 0x80FF0000u);  // red at alpha 128
        m.BlendWithAlpha(s, 0, 0, 2, 2, source);
    });
    // Red at alpha 128 over black gives 255 x 128 / 255 = 128 for the red channel.
    EXPECT_EQ(c.At(0, 0), RGB(128, 0, 0));
}

TEST(DrawManager, ScalesAnIconToTheSizeAsked)
{
    PixelImage icon(2, 2, ArgbFromColorRef(RGB(0, 0, 0)));
    Canvas c(8, 8);
    c.Paint([&](CPPDrawManager& m, DrawSurface& s) { m.DrawIconWithEffects(s, 0, 0, 6, 6, icon, 0, {}, 0); });
    // The 2 x 2 icon stretched to 6 x 6 covers pixels 0 to 5, so (6, 6) stays white.
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.At(6, 6), kWhite);
}

TEST(CeXDib, RowsAreRoundedToFourBytes)
{
    CCeXDib dib;
    ASSERT_TRUE(dib.CreateImage(5, 3));
    // A 5-pixel row rounds up to 8, the next multiple of four, and the size is 8 x 3 = 24. A
    // zero-width image fails and leaves the size at 0, so the earlier image is not kept.
    EXPECT_EQ(dib.GetLineWidth(), 8);
    EXPECT_EQ(dib.GetSize(), 24);
    EXPECT_FALSE(dib.CreateImage(0, 3));
    EXPECT_EQ(dib.GetSize(), 0);
}

}  // namespace
