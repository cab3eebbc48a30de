/*
 * Holds an 8-bit paletted image in padded rows and paints it by looking up each pixel's palette
 * entry.
 */
#include "widgets/CeXDib.h"

bool CCeXDib::CreateImage(int width, int height)
{
    m_bits.clear();
    m_palette = {};
    m_width = m_height = m_lineWidth = 0;
    if (width <= 0 || height <= 0)
        return false;
    m_width = width;
    m_height = height;
    // Rows are padded to whole 4-byte words: a width of 10 gives (80 + 31) / 32 * 4 = 12 bytes.
    m_lineWidth = (width * 8 + 31) / 32 * 4;
    m_bits.assign(static_cast<size_t>(m_lineWidth) * height, 0);
    return true;
}

void CCeXDib::DrawImage(DrawSurface& surface, int x, int y) const
{
    if (m_bits.empty())
        return;
    PixelImage image(m_width, m_height);
    for (int j = 0; j < m_height; ++j)
        for (int i = 0; i < m_width; ++i) {
            const RGBQUAD& q = m_palette[Index(i, j)];
            image.At(i, j) =
                0xFF000000u | (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
        }
    surface.DrawImage(x, y, image, false);
}
