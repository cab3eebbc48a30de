#include "widgets/HtmlSizes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c > 0 ? c : -c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t q = ((p < 0 ? -p : p) + half) / (c > 0 ? c : -c);
    return static_cast<int>(negative ? -q : q);
}

std::string AsciiOf(std::u16string_view value)
{
    std::string out;
    for (char16_t c : value)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

int ParseHtmlSize(std::u16string_view value, int current, const SizeContext& context, bool fontSize)
{
    if (value.empty())
        return current;
    if (value.back() == u'%') {
        const int percent = std::atoi(AsciiOf(value.substr(0, value.size() - 1)).c_str());
        return MulDiv(current, percent, 100);
    }
    if (value[0] == u'+' || value[0] == u'-')
        value.remove_prefix(1);
    if (value.size() >= 2) {
        const std::u16string_view unit = value.substr(value.size() - 2);
        const double number = std::atof(AsciiOf(value.substr(0, value.size() - 2)).c_str());
        if (unit == u"px")
            return static_cast<int>(number);
        if (unit == u"ex")
            return static_cast<int>(number * context.xHeight);
        if (unit == u"em")
            return static_cast<int>(number * context.charHeight);
        if (unit == u"in")
            return static_cast<int>(number * context.logPixelsY);
        if (unit == u"cm")
            return static_cast<int>(number * context.logPixelsY / 2.54);
        if (unit == u"mm")
            return static_cast<int>(number * context.logPixelsY / 25.4);
        if (unit == u"pt")
            return static_cast<int>(number * context.logPixelsY / 72);
        if (unit == u"pc")
            return static_cast<int>(number * context.logPixelsY / 6);
    }
    const std::string narrow = AsciiOf(value);
    const bool hex = narrow.size() > 2 && narrow[0] == '0' && (narrow[1] == 'x' || narrow[1] == 'X');
    const int number = static_cast<int>(std::strtoul(narrow.c_str(), nullptr, hex ? 16 : 10));
    if (fontSize && number >= 1 && number <= 7) {
        static constexpr int kScale[] = {8, 10, 12, 14, 18, 24, 36};
        return kScale[number - 1];
    }
    return number;
}
