// Pictures of the HTML renderer: icons, bitmaps and strips of the program's own resources, with
// their effects, and the cache that loads each once.

#include "widgets/CPPHtmlDrawer.h"
#include "widgets/HtmlTags.h"

#include <algorithm>

namespace {

// The effects named by the letters of a picture's "style" or "hotstyle".
unsigned ImageEffects(std::u16string_view letters)
{
    // Each known letter sets its effect bit and any other character is ignored, so "gs" yields
    // grayen plus shadow, and an empty string yields no effects.
    unsigned e = 0;
    for (char16_t c : letters) {
        if (c == u'g')
            e |= IMAGE_EFFECT_GRAYEN;
        else if (c == u'd')
            e |= IMAGE_EFFECT_DARKEN;
        else if (c == u'l')
            e |= IMAGE_EFFECT_LIGHTEN;
        else if (c == u's')
            e |= IMAGE_EFFECT_SHADOW;
    }
    return e;
}

}  // namespace

// Handles an icon, bitmap or strip tag on the current line. A tag without "idres" adds nothing,
// and neither does a picture that fails to load or ends up with a zero or negative size. Line
// wrapping, the line's height in the measuring pass, the drawing and the link area in the drawing
// pass, and the pen advance all use the size with the shadow offset added. For example, a
// 16-pixel-wide shadowed icon with a shadow dx of 4 takes 20 pixels.
void CPPHtmlDrawer::HandleImage(HtmlTagId id, std::u16string_view tag, const DrawRect& area)
{
    // Images come only from the program's own resources: file, module and handle sources are refused.
    const auto idres = HtmlTagAttribute(tag, u"idres");
    if (!idres)
        return;
    const StyleContext context = Context();
    const int resource = ParseHtmlNumber(*idres);
    const ImageKind kind = id == TAG_ICON ? ImageKind::Icon : ImageKind::Bitmap;
    // "cx" and "cy" take precedence over "width" and "height" when both are given.
    auto attr = [&](std::u16string_view a, std::u16string_view b) {
        auto v = HtmlTagAttribute(tag, a);
        return v ? v : HtmlTagAttribute(tag, b);
    };

    int width = 0, height = 0;
    std::optional<PixelImage> image;
    // Icons are loaded at the requested size, which defaults to the system icon size. Bitmaps are
    // loaded at their own size, which then serves as the default for "cx" and "cy".
    if (kind == ImageKind::Icon) {
        width = ParseHtmlSize(attr(u"cx", u"width").value_or(u""), kSystemIconSize, context.sizes);
        height = ParseHtmlSize(attr(u"cy", u"height").value_or(u""), kSystemIconSize, context.sizes);
        image = LoadImage(kind, resource, width, height);
    } else {
        image = LoadImage(kind, resource, 0, 0);
        if (!image || image->Empty())
            return;
        int ownWidth = image->width;
        // A strip's cell width comes from "cx" and defaults to the image's height, so a
        // 16-pixel-high strip is read as square 16-by-16 cells.
        if (id == TAG_IMAGELIST)
            ownWidth = ParseHtmlSize(HtmlTagAttribute(tag, u"cx").value_or(u""), image->height, context.sizes);
        width = ParseHtmlSize(attr(u"cx", u"width").value_or(u""), ownWidth, context.sizes);
        height = ParseHtmlSize(attr(u"cy", u"height").value_or(u""), image->height, context.sizes);
        if (id == TAG_IMAGELIST)
            width = ownWidth;
    }
    if (!image || image->Empty() || width <= 0 || height <= 0)
        return;

    const unsigned effects = ImageEffectsOf(tag);
    const bool shadow = (effects & IMAGE_EFFECT_SHADOW) != 0;
    const int fullWidth = width + (shadow ? m_imageShadow.dx : 0);
    const int fullHeight = height + (shadow ? m_imageShadow.dy : 0);

    // Wrapping happens only when the line already holds something, so a picture wider than the
    // wrap width on an empty line stays there.
    if (m_wrapWidth > 0 && m_lineContent && fullWidth > m_wrapWidth - m_used)
        NewLine(1, area, true);
    m_lineContent = true;
    if (m_nMode == kModeMeasure) {
        // A baseline-aligned picture raises the line's ascent, while other alignments record their
        // height separately for the line's placement.
        if (m_style.nVertAlign == ALIGN_BASELINE)
            m_lineAscent = std::max(m_lineAscent, fullHeight);
        else
            m_lineImage = std::max(m_lineImage, fullHeight);
    } else {
        const int y = PlaceVertically(fullHeight, false);
        const DrawRect placed{m_x, y, BoundedExtent(std::int64_t{m_x} + fullWidth), y + fullHeight};
        if (Visible(placed).Width() > 0)  // a picture that cannot show is not made
            DrawPicture(id, tag, *image, m_x, y, width, height, effects);
        // The link area is recorded even when the picture is clipped away, so hit testing matches
        // the measured layout.
        AddLinkArea(placed);
    }
    // The sums are taken in 64 bits and passed through BoundedExtent so a large picture cannot
    // overflow the pen position.
    m_x = BoundedExtent(std::int64_t{m_x} + fullWidth);
    m_used = BoundedExtent(std::int64_t{m_used} + fullWidth);
}

unsigned CPPHtmlDrawer::ImageEffectsOf(std::u16string_view tag) const
{
    unsigned effects = ImageEffects(HtmlTagAttribute(tag, u"style").value_or(u""));
    // While this link is hovered, "hotstyle" replaces the normal style letters rather than adding
    // to them.
    if (m_style.nTypeLink != LINK_NONE && m_nCurLink == m_nHoverIndexLink)
        if (auto hot = HtmlTagAttribute(tag, u"hotstyle"))
            effects = ImageEffects(*hot);
    if (!m_bEnableColours)
        effects = (effects & 0xFF00u) | IMAGE_EFFECT_MONOCHROME;
    return effects;
}

void CPPHtmlDrawer::DrawPicture(HtmlTagId id, std::u16string_view tag, const PixelImage& image, int x, int y, int width,
                                int height, unsigned effects)
{
    // Without a "mask" attribute, magenta is the colour treated as transparent in bitmaps and
    // strips.
    const COLORREF mask = ResolveHtmlColour(HtmlTagAttribute(tag, u"mask").value_or(u""), RGB(255, 0, 255), Context());
    ImageShadow sh = m_imageShadow;
    sh.on = (effects & IMAGE_EFFECT_SHADOW) != 0;
    if (id == TAG_ICON) {
        m_drawManager.DrawIconWithEffects(*m_dc, x, y, width, height, image, effects, sh, m_crGreyed);
    } else if (id == TAG_BITMAP) {
        m_drawManager.DrawBitmapWithEffects(*m_dc, x, y, width, height, image, mask, effects, sh, m_crGreyed);
    } else {
        // The strip is cut into cells of the drawn width, so a 64-pixel strip drawn 16 wide gives
        // a count of 4. Clamping to 1 avoids a division by zero and a zero count.
        const int cell = std::max(1, width);
        const int count = std::max(1, image.width / cell);
        const int index = ParseHtmlNumber(HtmlTagAttribute(tag, u"index").value_or(u""));
        m_drawManager.DrawStripImage(*m_dc, x, y, width, height, image, count, index, mask, effects, sh, m_crGreyed);
    }
}

const std::optional<PixelImage>& CPPHtmlDrawer::LoadImage(ImageKind kind, int id, int width, int height)
{
    // The key includes the requested size, so the same icon asked for at two sizes is loaded and
    // cached twice.
    const auto key = std::make_tuple(static_cast<int>(kind), id, width, height);
    auto it = m_images.find(key);
    if (it != m_images.end())
        return it->second;
    std::optional<PixelImage> image = m_dc->LoadImageResource(kind, id, width, height);
    // A failed load is cached as an empty optional with zero pixels, so it is not retried on later
    // paints.
    const std::size_t pixels = image ? image->pixels.size() : 0;
    // The cache keeps the program's pictures at the sizes its texts use; a picture the markup
    // asks for at screen size is loaded for its use only.
    if (m_cachedPixels + pixels > kImageCachePixels) {
        m_uncachedImage = std::move(image);
        return m_uncachedImage;
    }
    m_cachedPixels += pixels;
    return m_images.emplace(key, std::move(image)).first->second;
}
