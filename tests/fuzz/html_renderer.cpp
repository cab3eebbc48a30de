// The renderer of the markup subset: the text read as UTF-8 (bad sequences replaced, as the
// message boxes' texts are), measured with and without a wrapping width and drawn on the
// fixed-metric surface. Whatever the markup asks for, no picture or rule is larger than a screen.
#include "tests/widgets/RenderedHtml.h"
#include "widgets/HtmlSizes.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(const FixedMetricSurface& surface)
{
    for (const auto& image : surface.images)
        if (image.width > kMaxHtmlSize || image.height > kMaxHtmlSize)
            std::abort();
    for (const auto& line : surface.lines)
        if (line.width > kMaxHtmlSize)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string markup =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toStdU16String();
    RenderedHtml wide(markup, 400);
    Check(wide.surface);
    RenderedHtml wrapped(markup, 200, 120);
    Check(wrapped.surface);
    return 0;
}
