/*
 * Two character-level checks on UTF-16 text; each takes a NUL-terminated pointer and rejects null.
 */
#include "core/InputChecks.h"

#include <string_view>

bool IsValidEmail(const char16_t* text)
{
    if (!text || !*text)
        return false;
    const std::u16string_view s(text);
    const auto dot = s.rfind(u'.');
    const auto at = s.rfind(u'@');
    return dot != std::u16string_view::npos && at != std::u16string_view::npos && dot > at && dot + 1 < s.size();
}

bool IsValidPhoneNumber(const char16_t* text)
{
    if (!text)
        return false;
    const std::u16string_view s(text);
    if (s.size() < 4 || s.size() > 20)
        return false;
    // A leading space or "+" is rejected here.
    if (s[0] < u'0' || s[0] > u'9')
        return false;
    for (const char16_t c : s.substr(1))
        if (!((c >= u'0' && c <= u'9') || c == u' '))
            return false;
    return true;
}
