#pragma once
// Size values of the markup ("12pt", "50%", "3", "0x10", ...).

#include <string>
#include <string_view>

// The ASCII characters of a value (others as '?'), for the C library's number readers.
std::string AsciiOf(std::u16string_view value);

// Rounded a * b / c as the old MulDiv: -1 when c is 0.
int MulDiv(int a, int b, int c);

struct SizeContext {
    int xHeight = 8;       // height of "x" in the current font
    int charHeight = 16;   // character height of the current font
    int logPixelsY = 96;   // vertical resolution of the device
};

// `current` is the value being changed; `fontSize` maps a bare 1 to 7 to the font-size scale.
int ParseHtmlSize(std::u16string_view value, int current, const SizeContext& context, bool fontSize = false);
