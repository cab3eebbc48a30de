#pragma once
// An 8-bit image with a 256-colour palette, the canvas of the textured fill effects.

#include "platform/ui/DrawSurface.h"

#include <array>
#include <cstdint>
#include <vector>

struct RGBQUAD {
    std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

class CCeXDib {
public:
    static constexpr int kPaletteSize = 256;

    CCeXDib() = default;
    virtual ~CCeXDib() = default;

    // Allocates the palette and the rows, all zero; a previous image is dropped.
    bool CreateImage(int width, int height);
    // Copies the image to the surface with its top-left corner at (x, y).
    void DrawImage(DrawSurface& surface, int x, int y) const;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetLineWidth() const { return m_lineWidth; }  // row length in bytes, rounded up to 4
    int GetSize() const { return m_lineWidth * m_height; }
    std::array<RGBQUAD, kPaletteSize>& Palette() { return m_palette; }
    const std::array<RGBQUAD, kPaletteSize>& Palette() const { return m_palette; }
    std::uint8_t& Index(int x, int y) { return m_bits[static_cast<size_t>(y) * m_lineWidth + x]; }
    std::uint8_t Index(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_lineWidth + x]; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_lineWidth = 0;
    std::array<RGBQUAD, kPaletteSize> m_palette{};
    std::vector<std::uint8_t> m_bits;
};
