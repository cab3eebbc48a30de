/*
 * Reads size and number values of the markup into ints bounded by kMaxHtmlSize or INT_MAX.
 * ParseHtmlSize tries, in order, a percentage of `current`, a two-letter unit scaled through the
 * SizeContext, and finally a bare number through ParseHtmlNumber. AsciiOf narrows the text for the
 * C and C++ number readers, and MulDiv gives rounded integer scaling.
 */
#include "widgets/HtmlSizes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// A number read from markup, cut to the range of sizes; NaN counts as 0.
int BoundedSize(double value)
{
    // Written as !(value > 0) so that NaN, which fails every comparison, lands here together with
    // zero and the negatives.
    if (!(value > 0))
        return 0;
    // Fractions are truncated: 16.9 pixels gives 16.
    return value >= kMaxHtmlSize ? kMaxHtmlSize : static_cast<int>(value);
}

// The number at the start of `text` ("1.5" of "1.5em"), 0 when there is none. The decimal point is
// always ".", whatever the user's locale says (a decimal comma in Vietnamese).
double LeadingNumber(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts neither leading spaces nor a '+', hence the skipping. It stops at the
    // first character that is not part of the number, so the rest of the text does not matter.
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (first != last && *first == '+')
        ++first;
    double number = 0;
    if (std::from_chars(first, last, number).ec != std::errc{})
        return 0;
    return number;
}

}  // namespace

int BoundedExtent(std::int64_t value)
{
    return static_cast<int>(std::clamp(value, -kMaxHtmlExtent, kMaxHtmlExtent));
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t divisor = c > 0 ? c : -static_cast<std::int64_t>(c);
    const std::int64_t half = divisor / 2;
    // Rounds half away from zero. MulDiv(7, 3, 2) is (21 + 1) / 2 = 11, and MulDiv(-7, 3, 2) is
    // -11.
    const bool negative = (p < 0) != (c < 0);
    // |a * b| < 2^62, so adding half a divisor cannot overflow.
    const std::int64_t q = ((p < 0 ? -p : p) + half) / divisor;
    return static_cast<int>(std::clamp<std::int64_t>(negative ? -q : q, INT_MIN, INT_MAX));
}

std::string AsciiOf(std::u16string_view value)
{
    std::string out;
    // Each UTF-16 unit maps to one char, so positions stay the same, and a '?' stops any number
    // reader at that point.
    for (char16_t c : value)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

int ParseHtmlSize(std::u16string_view value, int current, const SizeContext& context, bool fontSize)
{
    if (value.empty())
        return current;
    // Example: current 10 with "65%" gives MulDiv(10, 65, 100) = 7, since 6.5 is rounded up. The
    // percent is clamped by BoundedExtent first so the multiply stays in range.
    if (value.back() == u'%') {
        const long long percent = std::strtoll(AsciiOf(value.substr(0, value.size() - 1)).c_str(), nullptr, 10);
        return BoundedSize(MulDiv(current, BoundedExtent(percent), 100));
    }
    // A leading sign is dropped, so "-3px" and "+3px" both read as 3 pixels.
    if (value[0] == u'+' || value[0] == u'-')
        value.remove_prefix(1);
    // Unit examples at 96 dpi: "12pt" is 12 * 96 / 72 = 16, "1.5em" with charHeight 16 is 24, and
    // "1in" is 96. Two-character values without a known unit, such as "12", fall through to the
    // bare number below.
    if (value.size() >= 2) {
        const std::u16string_view unit = value.substr(value.size() - 2);
        const double number = LeadingNumber(AsciiOf(value.substr(0, value.size() - 2)));
        if (unit == u"px")
            return BoundedSize(number);
        if (unit == u"ex")
            return BoundedSize(number * context.xHeight);
        if (unit == u"em")
            return BoundedSize(number * context.charHeight);
        if (unit == u"in")
            return BoundedSize(number * context.logPixelsY);
        if (unit == u"cm")
            return BoundedSize(number * context.logPixelsY / 2.54);
        if (unit == u"mm")
            return BoundedSize(number * context.logPixelsY / 25.4);
        if (unit == u"pt")
            return BoundedSize(number * context.logPixelsY / 72);
        if (unit == u"pc")
            return BoundedSize(number * context.logPixelsY / 6);
    }
    // With `fontSize`, a bare 1 to 7 picks from the scale: "3" gives 12 and "7" gives 36. Zero and
    // larger numbers stay as they are.
    const int number = std::min(ParseHtmlNumber(value), kMaxHtmlSize);
    if (fontSize && number >= 1 && number <= 7) {
        static constexpr int kScale[] = {8, 10, 12, 14, 18, 24, 36};
        return kScale[number - 1];
    }
    return number;
}

int ParseHtmlNumber(std::u16string_view value)
{
    const std::string narrow = AsciiOf(value);
    // The "0x" prefix counts only when at least one character follows it. Base-16 strtoull then
    // skips the prefix itself.
    const bool hex = narrow.size() > 2 && narrow[0] == '0' && (narrow[1] == 'x' || narrow[1] == 'X');
    // Read wide enough that no text overflows; strtoull gives its largest value for those that would.
    const unsigned long long number = std::strtoull(narrow.c_str(), nullptr, hex ? 16 : 10);
    return static_cast<int>(std::min<unsigned long long>(number, INT_MAX));
}
