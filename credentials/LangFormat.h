#pragma once
// Language texts with one printf-style placeholder ("%d", "%i" or "%s"), filled in the way the
// texts of the language files expect. Text from outside the program (a certificate's name) is
// escaped before it goes into markup of the message box.
#include <string>
#include <string_view>

// The text with its first "%d" or "%i" replaced by the number.
std::u16string FormatLangText(std::u16string_view text, long long number);

// The text with its first "%s" replaced by `argument`, escaped for the message box's markup.
std::u16string FormatLangText(std::u16string_view text, std::u16string_view argument);

// GetLangText of the key, formatted as above.
std::u16string LangTextWithNumber(int langId, std::u16string_view key, long long number);
std::u16string LangTextWithName(int langId, std::u16string_view key, std::u16string_view name);
