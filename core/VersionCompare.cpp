/*
 * Parses each dotted version into four numbers and compares them part by part. The result takes
 * its sign from the first part that differs.
 */
#include "core/VersionCompare.h"

#include <array>
#include <cstdint>
#include <optional>

namespace {

std::optional<std::array<std::uint64_t, 4>> ParseVersion(std::string_view text)
{
    std::array<std::uint64_t, 4> parts{};
    size_t count = 0;
    while (!text.empty()) {
        const auto dot = text.find('.');
        const auto piece = text.substr(0, dot);
        // After the last piece the rest becomes empty and ends the loop. A leading, trailing or
        // doubled dot only yields an empty piece, which is skipped.
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        if (piece.empty())
            continue;
        // A fifth non-empty part, as in "1.2.3.4.5", makes the text malformed.
        if (count == parts.size())
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : piece) {
            if (c < '0' || c > '9')
                return std::nullopt;
            // Saturate instead of wrapping so that a huge part still compares as huge.
            value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + std::uint64_t(c - '0');
        }
        parts[count++] = value;
    }
    // Empty text or dots alone leave no part and are refused.
    if (count == 0)
        return std::nullopt;
    return parts;
}

}  // namespace

int CompareVersionStrings(std::string_view first, std::string_view second)
{
    const auto a = ParseVersion(first);
    if (!a)
        return -21;
    const auto b = ParseVersion(second);
    if (!b)
        return -22;
    for (size_t i = 0; i < 4; ++i) {
        if ((*a)[i] != (*b)[i])
            return (*b)[i] > (*a)[i] ? 1 : -1;
    }
    return 0;
}
