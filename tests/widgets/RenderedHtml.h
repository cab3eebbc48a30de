#pragma once
// A markup text measured and drawn once on the fixed-metric surface.

#include "FixedMetricSurface.h"
#include "widgets/CPPHtmlDrawer.h"

// System colour n reads as RGB(n, n, n), so that tests can tell which one was taken.
inline COLORREF FixedSysColor(int index)
{
    return RGB(index, index, index);
}

struct RenderedHtml {
    FixedMetricSurface surface;
    CPPHtmlDrawer drawer{FixedSysColor};
    DrawSize size;

    // Measured (wrapping at `maxWidth` when given) and drawn over an area `areaWidth` wide;
    // `css` replaces the default style sheet.
    RenderedHtml(std::u16string_view markup, int areaWidth, int maxWidth = 0, const char16_t* css = nullptr)
    {
        if (css)
            drawer.SetCssStyles(css);
        drawer.SetMaxWidth(maxWidth);
        drawer.MeasureHtml(surface, markup, &size);
        Redraw(areaWidth);
    }
    void Redraw(int areaWidth) { drawer.Draw(surface, {0, 0, areaWidth, 1000}); }
    const FixedMetricSurface::Text& Text(size_t i) const { return surface.texts.at(i); }
};
