#pragma once
// Size values of the markup ("12pt", "50%", "3", "0x10", ...).

#include <cstdint>
#include <string>
#include <string_view>

// No size the markup asks for (pixels, percentages, counts) is taken beyond this: more than a
// screen holds, and small enough that layout arithmetic on such sizes cannot overflow.
inline constexpr int kMaxHtmlSize = 4096;

// Layout positions and sums are computed in 64 bits and brought back within this range.
inline constexpr std::int64_t kMaxHtmlExtent = std::int64_t{1} << 24;
int BoundedExtent(std::int64_t value);

// The ASCII characters of a value (others as '?'), for the C library's number readers.
std::string AsciiOf(std::u16string_view value);

// Rounded a * b / c as the old MulDiv: -1 when c is 0; a result beyond int is cut to int's range.
int MulDiv(int a, int b, int c);

struct SizeContext {
    int xHeight = 8;      // height of "x" in the current font
    int charHeight = 16;  // character height of the current font
    int logPixelsY = 96;  // vertical resolution of the device
};

// `current` is the value being changed; `fontSize` maps a bare 1 to 7 to the font-size scale.
// An empty value keeps `current`; any other gives a size from 0 to kMaxHtmlSize.
int ParseHtmlSize(std::u16string_view value, int current, const SizeContext& context, bool fontSize = false);

// A C-style unsigned number (decimal, or hexadecimal after "0x") that is no size: a resource
// id or an index; 0 to INT_MAX.
int ParseHtmlNumber(std::u16string_view value);
