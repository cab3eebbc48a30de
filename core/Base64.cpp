/*
 * Base64 in four forms that share one alphabet table and one group encoder. There is a plain
 * encoder and a strict decoder that keeps the longest valid prefix. There is also a line-wrapped
 * encoder that checks its size first, and a lenient decoder that skips foreign characters. The
 * decoders look up characters in kIndex, a table built at compile time from g_base64Alphabet.
 */
#include "core/Base64.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

// A number for each byte, -1 for those outside the alphabet: not characters, so not char.
constexpr std::array<std::int16_t, 256> MakeIndex()
{
    // Every byte starts as -1, so '=' and all other bytes outside the alphabet read as absent.
    std::array<std::int16_t, 256> index{};
    for (auto& v : index)
        v = -1;
    for (size_t i = 0; i < g_base64Alphabet.size(); ++i)
        index[static_cast<unsigned char>(g_base64Alphabet[i])] = static_cast<std::int16_t>(i);
    return index;
}

constexpr auto kIndex = MakeIndex();

void AppendGroup(std::string& out, const unsigned char* p, size_t n)
{
    // Missing bytes count as zero. Example: "M" (0x4D) gives 0x4D0000, whose 6-bit pieces 19 and
    // 16 give "TQ==".
    const unsigned v = (unsigned(p[0]) << 16) | (n > 1 ? unsigned(p[1]) << 8 : 0u) | (n > 2 ? p[2] : 0u);
    out.push_back(g_base64Alphabet[(v >> 18) & 0x3F]);
    out.push_back(g_base64Alphabet[(v >> 12) & 0x3F]);
    out.push_back(n > 1 ? g_base64Alphabet[(v >> 6) & 0x3F] : '=');
    out.push_back(n > 2 ? g_base64Alphabet[v & 0x3F] : '=');
}

}  // namespace

int Base64AlphabetIndex(char c)
{
    return kIndex[static_cast<unsigned char>(c)];
}

std::string Base64Encode(const void* bytes, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3)
        AppendGroup(out, p + i, length - i < 3 ? length - i : 3);
    return out;
}

std::string Base64Decode(std::string_view text)
{
    // Full groups give three bytes each, and a trailing partial group of up to three characters
    // gives at most two more, hence the +2.
    std::string out(text.size() / 4 * 3 + 2, '\0');
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Whole groups of four alphabet characters, as long as they come.
    while (end - p >= 4) {
        const int a = kIndex[p[0]], b = kIndex[p[1]], c = kIndex[p[2]], d = kIndex[p[3]];
        // Any -1 makes the OR negative, and the group is then decoded character by character
        // below.
        if ((a | b | c | d) < 0)
            break;
        const unsigned value = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        *o++ = static_cast<char>(value >> 16);
        *o++ = static_cast<char>(value >> 8);
        *o++ = static_cast<char>(value);
        p += 4;
    }
    unsigned value = 0;
    int count = 0;
    for (; p < end; ++p) {
        const int v = kIndex[*p];
        if (v < 0)
            break;  // "=" and every other character end the decoding
        value = (value << 6) | unsigned(v);
        if (++count == 4) {
            *o++ = static_cast<char>(value >> 16);
            *o++ = static_cast<char>(value >> 8);
            *o++ = static_cast<char>(value);
            value = 0;
            count = 0;
        }
    }
    // Example: "TQ==" leaves T (19) and Q (16), so value is 19 * 64 + 16 = 1232, and 1232 >> 4 =
    // 77 ('M'). The low 4 bits are dropped.
    if (count == 2) {
        *o++ = static_cast<char>(value >> 4);
    } else if (count == 3) {
        *o++ = static_cast<char>(value >> 10);
        *o++ = static_cast<char>(value >> 2);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::optional<std::string> Base64EncodeBuffer(const void* bytes, size_t length)
{
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    // This guards length * 4 against overflow. The total then adds four characters and one line
    // feed per 72 characters plus one, and the final check catches a wrap.
    if (length > kMax / 4)
        return std::nullopt;
    size_t size = length * 4 / 3;
    if (size > kMax - 4)
        return std::nullopt;
    size += 4;
    size += size / 72 + 1;
    if (size < length)
        return std::nullopt;

    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(size);
    size_t lineLength = 0;
    for (size_t i = 0; i < length; i += 3) {
        AppendGroup(out, p + i, length - i < 3 ? length - i : 3);
        lineLength += 4;
        // 72 characters are 18 groups, so a 54-byte input ends exactly on a line and gets one line
        // feed.
        if (lineLength == 72) {
            out.push_back('\n');
            lineLength = 0;
        }
    }
    if (lineLength != 0)
        out.push_back('\n');
    return out;
}

std::optional<std::string> Base64DecodeBuffer(const char* text, size_t length)
{
    size_t count = 0;
    // Counting first rejects input whose meaningful characters do not form whole groups before
    // anything is decoded.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '=' || kIndex[static_cast<unsigned char>(text[i])] >= 0)
            ++count;
    if (count == 0 || count % 4 != 0)
        return std::nullopt;

    std::string out;
    out.reserve(count / 4 * 3);
    unsigned value = 0;
    int inGroup = 0;
    int padding = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int v;
        if (c == '=') {
            ++padding;
            v = 0;
        } else {
            v = kIndex[static_cast<unsigned char>(c)];
            if (v < 0)
                continue;
        }
        value = (value << 6) | unsigned(v);
        if (++inGroup < 4)
            continue;
        inGroup = 0;
        const char group[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
        value = 0;
        if (padding == 0) {
            out.append(group, 3);
            continue;
        }
        if (padding > 2)
            return std::nullopt;
        // Example: "TQ==" has padding 2, so 3 - 2 = 1 byte ('M') is kept and decoding stops.
        out.append(group, 3 - padding);
        break;
    }
    return out;
}
