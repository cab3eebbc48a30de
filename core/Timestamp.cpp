/*
 * Formats the current local time as 14 digits and turns such a text back into seconds through the
 * C calendar functions. The parser checks only the length, not the characters.
 */
#include "core/Timestamp.h"

#include <ctime>

std::string GetTimestampString()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local);
    return std::string(buffer, n);
}

namespace {

// Decimal value of the field's leading digits, kept as a 16-bit value.
std::int16_t LeadingNumber(const std::u16string& text, size_t from, size_t count)
{
    int value = 0;
    // Reads digits only up to the first non-digit inside the field, so "7x" gives 7 and "x7" gives
    // 0.
    for (size_t i = from; i < from + count && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    return static_cast<std::int16_t>(value);
}

}  // namespace

std::int64_t ParseTimestampString(const std::u16string& text)
{
    if (text.size() != 14)
        return std::time(nullptr);
    std::tm local{};
    local.tm_year = LeadingNumber(text, 0, 4) - 1900;
    local.tm_mon = LeadingNumber(text, 4, 2) - 1;
    local.tm_mday = LeadingNumber(text, 6, 2);
    local.tm_hour = LeadingNumber(text, 8, 2);
    local.tm_min = LeadingNumber(text, 10, 2);
    local.tm_sec = LeadingNumber(text, 12, 2);
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    return std::mktime(&local);
}
