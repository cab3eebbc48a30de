// Small acceptance rules for the texts users choose.
#pragma once

#include <string_view>

namespace localservice {

// Number of characters of a UTF-8 text.
inline std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Passwords and passphrases: 8 to 32 characters.
inline bool AcceptableSecret(std::string_view utf8)
{
    const std::size_t n = CharacterCount(utf8);
    return n >= 8 && n <= 32;
}

inline bool LooksLikeEmail(std::string_view text)
{
    const auto at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size()
           && text.find('@', at + 1) == std::string_view::npos && text.find(' ') == std::string_view::npos;
}

// 8 to 15 digits, with an optional leading "+" and single blanks between groups of digits
// ("0909 998 877", as people write numbers and the client accepts them, or "+84909998877").
inline bool LooksLikePhone(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] != ' ' || i == 0 || i + 1 == text.size() || text[i - 1] == ' ') {
            return false;
        }
    }
    return digits >= 8 && digits <= 15;
}

}  // namespace localservice
