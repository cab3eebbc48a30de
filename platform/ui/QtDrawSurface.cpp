/*
 * Implements the drawing surface on a QPainter and supplies the colours and font it draws with. A
 * surface wraps a painter and a vertical resolution and fixes one plain font and its metrics at
 * construction. It turns text, fills, lines and 32-bit images into painter calls with GDI-like
 * pixel rules: exclusive right and bottom edges, end points left out, and text placed by the top
 * of its cell. System colours come from the application palette when a GUI application exists,
 * otherwise from a fixed table. Images come from style icons or the program's image registry.
 */
#include "platform/ui/QtDrawSurface.h"

#include "resources/images/ImageRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

QFont PlainTextFont(int logPixelsY)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A 10-point size rounded to pixels, at least 1: at 96 dpi, (960 + 36) / 72 gives 13.
    font.setPixelSize(std::max(1, (10 * logPixelsY + 36) / 72));
    font.setWeight(QFont::Normal);
    return font;
}

namespace {

COLORREF FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// The classic colours, used when no application palette exists (plain tools, early start-up).
COLORREF ClassicSysColor(int index)
{
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    // NOLINTNEXTLINE(bugprone-branch-clone): a colour table; equal colours are chosen, not copied
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    // NOLINTNEXTLINE(bugprone-branch-clone): a colour table; equal colours are chosen, not copied
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // Any index outside the table reads as black.
    default: return 0;
    }
}

}  // namespace

COLORREF QtSysColor(int index)
{
    // Without a GUI application there is no palette to ask, so every index falls back to the
    // classic table.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ClassicSysColor(index);
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT: return FromQColor(pal.color(QPalette::WindowText));
    case COLOR_BTNFACE:
    case COLOR_MENU: return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Mid));
    case COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return FromQColor(pal.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return FromQColor(pal.color(QPalette::Midlight));
    case COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::WindowText));
    case COLOR_INFOBK: return FromQColor(pal.color(QPalette::ToolTipBase));
    case COLOR_INFOTEXT: return FromQColor(pal.color(QPalette::ToolTipText));
    // Indexes with no palette role keep their classic colour.
    default: return ClassicSysColor(index);
    }
}

QtDrawSurface::QtDrawSurface(QPainter& painter, int logPixelsY)
    : m_painter(painter), m_logPixelsY(logPixelsY), m_font(PlainTextFont(logPixelsY)), m_metrics(m_font)
{
    m_painter.setFont(m_font);
    // Shape antialiasing is off so fills and lines stay on whole pixels, while text stays smooth.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
}

TextMetrics QtDrawSurface::GetTextMetrics() const
{
    return {m_metrics.height(), m_metrics.ascent(), m_metrics.descent(), m_metrics.xHeight()};
}

DrawSize QtDrawSurface::GetTextExtent(std::u16string_view text) const
{
    const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    return {m_metrics.horizontalAdvance(s), m_metrics.height()};
}

int QtDrawSurface::TextOut(int x, int y, std::u16string_view text)
{
    // Without justification the run is drawn in one call. The painter places text by its baseline,
    // so the ascent is added to the top of the cell.
    if (!JustificationActive()) {
        const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        const int advance = m_metrics.horizontalAdvance(s);
        // Mode 2 is opaque, so the background colour first fills the cell under the run.
        if (m_bkMode == 2)
            FillSolidRect({x, y, x + advance, y + m_metrics.height()}, m_background);
        m_painter.setPen(ToQColor(m_text));
        m_painter.drawText(x, y + m_metrics.ascent(), s);
        return advance;
    }
    // Cut at spaces so that justification can widen each one.
    std::vector<std::pair<std::u16string_view, int>> pieces;
    size_t start = 0;
    int advance = 0;
    // Each piece ends with the space that closes it, and each such space takes the next share of
    // extra pixels; the trailing piece has no space and takes none. Example: "a b c" with 5 extra
    // pixels over 2 breaks gives pieces "a ", "b " and "c" with 2, 3 and 0 extra.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u' ') {
            const size_t end = i < text.size() ? i + 1 : i;
            if (end > start) {
                const std::u16string_view piece = text.substr(start, end - start);
                const int extra = (i < text.size()) ? NextSpaceExtra() : 0;
                pieces.emplace_back(piece, extra);
            }
            start = end;
        }
    }
    // The whole advance is summed before drawing so that the opaque background covers the widened
    // run in one fill.
    for (const auto& [piece, extra] : pieces)
        advance += GetTextExtent(piece).cx + extra;

    if (m_bkMode == 2)
        FillSolidRect({x, y, x + advance, y + m_metrics.height()}, m_background);
    m_painter.setPen(ToQColor(m_text));
    int cx = x;
    for (const auto& [piece, extra] : pieces) {
        m_painter.drawText(cx, y + m_metrics.ascent(),
                           QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())));
        cx += GetTextExtent(piece).cx + extra;
    }
    return advance;
}

void QtDrawSurface::FillSolidRect(const DrawRect& rect, COLORREF colour)
{
    // Right and bottom are exclusive, and an empty or inverted rectangle draws nothing.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(colour));
}

void QtDrawSurface::DrawLine(int x1, int y1, int x2, int y2, COLORREF colour, int width, PenStyle style)
{
    if (width < 1)
        return;
    if (style == PenStyle::Solid && (y1 == y2 || x1 == x2)) {
        // Straight solid lines as exact rectangles, centred on the line as a GDI pen is.
        const int before = width / 2;
        if (y1 == y2)
            FillSolidRect({std::min(x1, x2), y1 - before, std::max(x1, x2), y1 - before + width}, colour);
        else
            FillSolidRect({x1 - before, std::min(y1, y2), x1 - before + width, std::max(y1, y2)}, colour);
        return;
    }
    QPen pen(ToQColor(colour));
    pen.setWidth(width);
    // Flat caps keep the stroke from reaching past its end points.
    pen.setCapStyle(Qt::FlatCap);
    switch (style) {
    case PenStyle::Solid: pen.setStyle(Qt::SolidLine); break;
    case PenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case PenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case PenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case PenStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    }
    m_painter.setPen(pen);
    // The end point is excluded: stop one pixel short along the line.
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    m_painter.drawLine(x1, y1, x2 - dx, y2 - dy);
}

void QtDrawSurface::DrawImage(int x, int y, const PixelImage& image, bool useAlpha)
{
    if (image.Empty())
        return;
    // The QImage wraps the pixel vector without copying, so it is used only within this call.
    // 0xAARRGGBB values match the ARGB32 layout, and RGB32 ignores the alpha byte, so that image
    // draws opaque.
    QImage img(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
               qsizetype{image.width} * 4, useAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    m_painter.drawImage(x, y, img);
}

PixelImage QtDrawSurface::ReadPixels(const DrawRect& rect) const
{
    // Starts all white, which is also what a painter not drawing onto a QImage returns, and what
    // rows and columns outside the image keep.
    PixelImage out(std::max(0, rect.Width()), std::max(0, rect.Height()), 0xFFFFFFFFu);
    QPaintDevice* device = m_painter.device();
    auto* source = dynamic_cast<QImage*>(device);
    if (!source || out.Empty())
        return out;
    const QImage rgb = source->format() == QImage::Format_ARGB32 || source->format() == QImage::Format_RGB32
                           ? *source
                           : source->convertToFormat(QImage::Format_ARGB32);
    // Only the translation of the world transform is applied, to take the logical rectangle to
    // image pixels.
    const QTransform t = m_painter.worldTransform();
    const int ox = static_cast<int>(t.dx()), oy = static_cast<int>(t.dy());
    for (int j = 0; j < out.height; ++j) {
        const int sy = rect.top + j + oy;
        if (sy < 0 || sy >= rgb.height())
            continue;
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(sy));
        for (int i = 0; i < out.width; ++i) {
            const int sx = rect.left + i + ox;
            if (sx >= 0 && sx < rgb.width())
                out.At(i, j) = line[sx] | 0xFF000000u;
        }
    }
    return out;
}

namespace {

PixelImage FromQImage(const QImage& source)
{
    // Conversion to ARGB32 gives the 0xAARRGGBB layout, and copying row by row means the source's
    // line stride does not matter.
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    PixelImage out(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        std::copy(line, line + img.width(), out.pixels.begin() + static_cast<ptrdiff_t>(y) * img.width());
    }
    return out;
}

}  // namespace

std::optional<PixelImage> QtDrawSurface::LoadImageResource(ImageKind kind, int id, int width, int height) const
{
    // A zero or negative size falls back to the system icon size, 32.
    const int w = width > 0 ? width : kSystemIconSize;
    const int h = height > 0 ? height : kSystemIconSize;
    if (kind == ImageKind::Icon) {
        QStyle::StandardPixmap standard;
        switch (id) {
        case IDI_HAND: standard = QStyle::SP_MessageBoxCritical; break;
        case IDI_QUESTION: standard = QStyle::SP_MessageBoxQuestion; break;
        case IDI_EXCLAMATION: standard = QStyle::SP_MessageBoxWarning; break;
        case IDI_ASTERISK: standard = QStyle::SP_MessageBoxInformation; break;
        default: standard = QStyle::SP_CustomBase; break;
        }
        // The four standard message icons come from the application style when a widget
        // application exists. The pixmap is scaled so the result is exactly w by h even when the
        // style returns another size.
        if (standard != QStyle::SP_CustomBase && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            const QIcon icon = QApplication::style()->standardIcon(standard);
            const QPixmap pm = icon.pixmap(QSize(w, h), 1.0);
            if (!pm.isNull())
                return FromQImage(pm.toImage().scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    // The program's own pictures, by resource id.
    const auto image = kind == ImageKind::Icon
                           ? kestrum::images::RenderImage(kestrum::images::ImageKind::Icon, id, QSize(w, h))
                           : kestrum::images::RenderImage(kestrum::images::ImageKind::Bitmap, id);
    // An unknown id or an empty render yields nothing.
    if (!image || image->isNull())
        return std::nullopt;
    return FromQImage(*image);
}
