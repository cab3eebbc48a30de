/*
 * Fills printf-style placeholders in language texts without calling printf. FillPlaceholders walks
 * the text and hands each conversion character to a callback. The two formatters supply callbacks
 * that keep their own position (the next number, or whether the name was used). The LangText*
 * wrappers apply them to GetLangText's result.
 */
#include "core/LangTextFormat.h"

#include "core/HtmlEscape.h"
#include "core/LangText.h"

#include <optional>

namespace {

// The text with "%%" written as "%" and each placeholder "%<conversion>" replaced by what `fill`
// gives for its conversion; one it gives nothing for stays as it is.
template <class Fill>
std::u16string FillPlaceholders(std::u16string_view text, Fill fill)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" as the last character has no conversion and is copied as is.
        if (text[i] != u'%' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char16_t conversion = text[i + 1];
        if (conversion == u'%') {
            out.push_back(u'%');
            ++i;
        } else if (std::optional<std::u16string> value = fill(conversion)) {
            out += *value;
            ++i;
        } else {
            // Only the "%" is written here; the conversion character is copied by the next pass.
            out.push_back(u'%');
        }
    }
    return out;
}

}  // namespace

std::u16string FormatLangNumbers(std::u16string_view text, std::initializer_list<long long> numbers)
{
    const long long* next = numbers.begin();
    return FillPlaceholders(text, [&](char16_t conversion) -> std::optional<std::u16string> {
        if ((conversion != u'd' && conversion != u'i') || next == numbers.end())
            return std::nullopt;
        // Example: "%d of %d (100%%)" with {3, 5} gives "3 of 5 (100%)"; with {3}, the second "%d"
        // stays.
        const std::string digits = std::to_string(*next++);
        return std::u16string(digits.begin(), digits.end());
    });
}

std::u16string FormatLangName(std::u16string_view text, std::u16string_view name)
{
    bool filled = false;
    return FillPlaceholders(text, [&](char16_t conversion) -> std::optional<std::u16string> {
        if (conversion != u's' || filled)
            return std::nullopt;
        filled = true;
        // A "<b>" in a name comes out as "<<b>", which is shown literally.
        return EscapeHtmlText(name);
    });
}

std::u16string LangTextWithNumbers(int langId, std::u16string_view key, std::initializer_list<long long> numbers)
{
    return FormatLangNumbers(GetLangText(langId, key), numbers);
}

std::u16string LangTextWithName(int langId, std::u16string_view key, std::u16string_view name)
{
    return FormatLangName(GetLangText(langId, key), name);
}
