/*
 * Parses a bitmap stream into CDIBitmap, turns its 8-bit form into a QImage and copies its colour
 * table into CBmpPalette. CDirTreeCtrl paints an optional tiled picture under its items. Read must
 * succeed before ToImage gives anything but a null image.
 */
#include "widgets/DirTreeCtrl.h"

#include "core/WriteLog.h"

#include <QPainter>
#include <QScrollBar>

namespace {

template <class T>
bool ReadLittle(std::istream& in, T& value)
{
    unsigned char bytes[sizeof(T)];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof(T)))
        return false;
    std::uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    value = static_cast<T>(v);
    return true;
}

}  // namespace

bool CDIBitmap::Read(std::istream& in)
{
    std::uint16_t type = 0;
    std::uint32_t fileSize = 0, reserved = 0, offset = 0, headerSize = 0;
    if (!ReadLittle(in, type) || type != 19778) {  // "BM"
        WriteLog("Error:Unexpected file type, not a DIB\n");
        return false;
    }
    if (!ReadLittle(in, fileSize) || !ReadLittle(in, reserved) || !ReadLittle(in, offset)
        || !ReadLittle(in, headerSize)) {
        WriteLog("Error:Unexpected file type, not a DIB\n");
        return false;
    }
    // Only the 40-byte information header is accepted, since the fields after it are read at fixed
    // positions.
    if (headerSize != 40) {
        WriteLog("Error:OS2 PM BMP Format not supported\n");
        return false;
    }
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bitCount = 0;
    std::uint32_t rest[6] = {};
    if (!ReadLittle(in, width) || !ReadLittle(in, height) || !ReadLittle(in, planes) || !ReadLittle(in, bitCount)) {
        return false;
    }
    // The six remaining header fields are read only to move past them.
    for (std::uint32_t& r : rest) {
        if (!ReadLittle(in, r))
            return false;
    }
    // Only what can be held: 1 to 8 bits a pixel, a sane size.
    if (width <= 0 || height == 0 || width > 16384 || std::abs(height) > 16384 || bitCount == 0 || bitCount > 8)
        return false;
    std::vector<std::uint32_t> colours(256);
    for (std::uint32_t& c : colours) {
        std::uint32_t bgrx = 0;
        if (!ReadLittle(in, bgrx))
            return false;
        // The reserved top byte is dropped and alpha forced opaque, so each entry holds the red,
        // green and blue bytes under a full alpha.
        c = 0xFF000000u | (bgrx & 0x00FFFFFFu);
    }
    // Rows are padded to 4 bytes: 10 pixels at 4 bits give (40 + 31) / 32 * 4 = 8 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(std::abs(height)));
    if (!in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size())))
        return false;
    // Members change only here, so a failed read leaves the previous bitmap intact.
    m_width = width;
    m_height = height;
    m_bitCount = bitCount;
    m_colours = std::move(colours);
    m_bits = std::move(bits);
    return true;
}

QImage CDIBitmap::ToImage() const
{
    if (m_bitCount != 8 || m_width <= 0)
        return {};
    const int rows = std::abs(m_height);
    const std::size_t stride = ((static_cast<std::size_t>(m_width) * 8 + 31) / 32) * 4;
    QImage image(m_width, rows, QImage::Format_Indexed8);
    image.setColorTable(QVector<QRgb>(m_colours.begin(), m_colours.end()));
    for (int y = 0; y < rows; ++y) {
        // Positive heights are stored bottom row first.
        const int source = m_height > 0 ? rows - 1 - y : y;
        std::copy_n(m_bits.data() + source * stride, m_width, image.scanLine(y));
    }
    return image;
}

CBmpPalette::CBmpPalette(const CDIBitmap* dib)
{
    // A null bitmap gives an empty palette.
    if (dib != nullptr)
        m_entries = QVector<QRgb>(dib->ColorTable().begin(), dib->ColorTable().end());
}

CDirTreeCtrl::CDirTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
}

QWidget* CDirTreeCtrl::Create(const kestrum::ui::ControlTemplate&, QWidget* parent)
{
    return new CDirTreeCtrl(parent);
}

void CDirTreeCtrl::SetBackgroundImage(const QPixmap& picture)
{
    m_background = picture;
    // With a picture the tree draws its items over it instead of over its base colour.
    viewport()->setAutoFillBackground(picture.isNull());
    viewport()->update();
}

void CDirTreeCtrl::paintEvent(QPaintEvent* event)
{
    // Widgets are painted through an off-screen buffer already; the picture, when there is one,
    // is tiled first so that it scrolls with the items.
    if (!m_background.isNull()) {
        QPainter painter(viewport());
        int top = 0;
        if (QTreeWidgetItem* first = topLevelItem(0))
            top = visualItemRect(first).top();
        const QPoint origin(-horizontalScrollBar()->value(), top);
        // The offset is the scroll position modulo the tile size: with 64-pixel tiles and the
        // first item scrolled to y = -100, drawing starts 36 pixels into the picture.
        painter.drawTiledPixmap(viewport()->rect(), m_background,
                                QPoint(-origin.x() % m_background.width(), -origin.y() % m_background.height()));
    }
    QTreeWidget::paintEvent(event);
}
