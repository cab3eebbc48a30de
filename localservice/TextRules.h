// Small acceptance rules for the texts users choose.
#pragma once

#include <string_view>

namespace localservice {

// Number of characters of a UTF-8 text.
inline std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Passwords and passphrases: 8 to 32 characters.
inline bool AcceptableSecret(std::string_view utf8) {
    const std::size_t n = CharacterCount(utf8);
    return n >= 8 && n <= 32;
}

inline bool LooksLikeEmail(std::string_view text) {
    const auto at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
           text.find('@', at + 1) == std::string_view::npos && text.find(' ') == std::string_view::npos;
}

// Digits with an optional leading "+", 8 to 15 of them.
inline bool LooksLikePhone(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.size() < 8 || text.size() > 15) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace localservice
