/*
 * Converts between UTF-8 and UTF-16 with strict checks. One decoder, ReadUtf8, serves both
 * Utf8ToWide and CheckUtf8, and CheckUtf8 simply discards the units. WideToUtf8 walks its input
 * twice: first to check the surrogates and count the bytes, then to write into a string made at
 * exactly that size. This lets the second pass assume that every high surrogate has its low
 * partner.
 */
#include "core/TextConversion.h"

#include <stdexcept>

namespace {

// Walks well-formed UTF-8, handing each character's UTF-16 units to `put`; throws
// std::range_error at the first flaw.
template <typename Put>
void ReadUtf8(std::string_view utf8, Put&& put)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            put(lead);
            continue;
        }
        int extra;
        char32_t cp;
        char32_t minimum;
        // Lead bytes 0x80 to 0xBF and 0xF8 to 0xFF match no branch and throw.
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            throw std::range_error("invalid UTF-8 lead byte");
        }
        // Checked before the continuation loop, so the loop never reads past the end.
        if (end - p < extra)
            throw std::range_error("truncated UTF-8 sequence");
        for (int i = 0; i < extra; ++i) {
            const unsigned char c = *p++;
            if ((c & 0xC0) != 0x80)
                throw std::range_error("invalid UTF-8 continuation byte");
            cp = (cp << 6) | (c & 0x3F);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and throws. F4 90 80
        // 80 decodes to 0x110000 and throws as well.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::range_error("invalid UTF-8 code point");
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD83D and whose
            // low ten bits give 0xDE00.
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8)
{
    // A byte never gives more than one unit (four bytes give two), so the text fits in as many
    // units as it has bytes.
    std::u16string out(utf8.size(), u'\0');
    char16_t* o = out.data();
    ReadUtf8(utf8, [&o](char16_t unit) { *o++ = unit; });
    // Trims the string to the units written; pure ASCII keeps every slot.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

void CheckUtf8(std::string_view utf8)
{
    ReadUtf8(utf8, [](char16_t) {});
}

std::string WideToUtf8(std::u16string_view wide)
{
    // The length first (and the check of the surrogates), so that the text is made once, at
    // its size.
    std::size_t length = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate at the end, or before anything but a low one, throws before any
            // output is made.
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                throw std::range_error("unpaired UTF-16 surrogate");
            length += 4;
            // The low surrogate is counted with its high one and is skipped here.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw std::range_error("unpaired UTF-16 surrogate");
        } else {
            length += 3;
        }
    }
    std::string out(length, '\0');
    char* o = out.data();
    const auto put = [&o](char32_t byte) { *o++ = static_cast<char>(byte); };
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The first pass proved that the next unit is a low surrogate. Example: D83D DE00
            // gives 0x1F600, written as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            // Lone low surrogates never reach this branch: the first pass threw on them, and
            // paired ones are consumed with their high surrogate.
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
