/*
 * Fills the one printf-style placeholder of a language text. FindPlaceholder finds the first
 * "%d"/"%i" or "%s" that is not part of a "%%" pair, and Replace puts the argument in place of its
 * two characters. Numbers go in as their decimal digits, while text arguments are HTML-escaped
 * first. The two LangText functions fetch the text by key and pass it on.
 */
#include "credentials/LangFormat.h"

#include "core/HtmlEscape.h"
#include "core/LangText.h"

#include <initializer_list>

namespace {

// The first of the placeholders in the text; npos when there is none. "%%" is a literal percent.
std::size_t FindPlaceholder(std::u16string_view text, std::initializer_list<char16_t> conversions)
{
    // The bound i + 1 < size stops a trailing lone "%" from being read past its end; an empty text
    // returns npos.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // A "%%" pair skips both characters, so in "100%%d" the "d" is plain text and not a
        // placeholder.
        if (text[i + 1] == u'%') {
            ++i;
            continue;
        }
        for (char16_t c : conversions)
            if (text[i + 1] == c)
                return i;
    }
    return std::u16string_view::npos;
}

std::u16string Replace(std::u16string_view text, std::size_t at, std::u16string_view by)
{
    std::u16string out(text.substr(0, at));
    out += by;
    // at + 2 skips the placeholder's two characters; the rest, "%%" pairs included, is copied
    // unchanged.
    out += text.substr(at + 2);
    return out;
}

}  // namespace

std::u16string FormatLangText(std::u16string_view text, long long number)
{
    const std::size_t at = FindPlaceholder(text, {u'd', u'i'});
    if (at == std::u16string_view::npos)
        return std::u16string(text);
    // std::to_string gives ASCII digits, so widening each char to char16_t is exact: -42 becomes
    // u"-42".
    const std::string digits = std::to_string(number);
    return Replace(text, at, std::u16string(digits.begin(), digits.end()));
}

std::u16string FormatLangText(std::u16string_view text, std::u16string_view argument)
{
    const std::size_t at = FindPlaceholder(text, {u's'});
    if (at == std::u16string_view::npos)
        return std::u16string(text);
    return Replace(text, at, EscapeHtmlText(argument));
}

std::u16string LangTextWithNumber(int langId, std::u16string_view key, long long number)
{
    return FormatLangText(GetLangText(langId, key), number);
}

std::u16string LangTextWithName(int langId, std::u16string_view key, std::u16string_view name)
{
    return FormatLangText(GetLangText(langId, key), name);
}
