#pragma once
// Light checks of what the user types for an e-mail address or a phone number.
#include <string>

// True when the text has an "@" and, after the last one, a "." that is not the last character.
bool IsValidEmail(const char16_t* text);
inline bool IsValidEmail(const std::u16string& text)
{
    return IsValidEmail(text.c_str());
}

// True for 4 to 20 characters: a digit, then digits and spaces.
bool IsValidPhoneNumber(const char16_t* text);
inline bool IsValidPhoneNumber(const std::u16string& text)
{
    return IsValidPhoneNumber(text.c_str());
}
