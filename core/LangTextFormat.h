#pragma once
// Language texts with placeholders. The texts are written as printf formats ("%d" or "%i" for a
// number, "%s" for a name, "%%" for a percent sign); they are filled here, and a text from a
// language file never reaches printf.
#include <initializer_list>
#include <string>
#include <string_view>

// The text with each "%d" or "%i" replaced by the next number, in order, and each "%%" written as
// one "%". A placeholder left without a number, "%s" and any other "%" stay as they are.
std::u16string FormatLangNumbers(std::u16string_view text, std::initializer_list<long long> numbers);

// The text with its first "%s" replaced by `name` and each "%%" written as one "%". The name comes
// from outside the program (a certificate's), so it is escaped for the message box's markup.
std::u16string FormatLangName(std::u16string_view text, std::u16string_view name);

// GetLangText of the key, filled as above.
std::u16string LangTextWithNumbers(int langId, std::u16string_view key, std::initializer_list<long long> numbers);
std::u16string LangTextWithName(int langId, std::u16string_view key, std::u16string_view name);
