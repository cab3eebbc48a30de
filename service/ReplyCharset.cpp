/*
 * Converts a reply body in Latin-1 or UTF-16 to UTF-8 in pieces of kPiece units, reserving the
 * output's worst-case size once. ConvertedCharset maps a Content-Type charset name to a
 * ReplyCharset. ToUtf8 dispatches to the Latin-1 or UTF-16 path and, for plain UTF-16, reads the
 * byte-order mark to choose the byte order.
 */
#include "service/ReplyCharset.h"

#include <cpprest/asyncrt_utils.h>
#include <cpprest/http_msg.h>

#include <algorithm>
#include <cstddef>

namespace {

// Characters (or UTF-16 units) converted at a time.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

std::string Latin1ToUtf8(const std::vector<unsigned char>& bytes)
{
    std::string text;
    // Two bytes at most for each character. What is reserved and never written never becomes
    // resident memory.
    text.reserve(2 * bytes.size());
    // Latin-1 has one byte per character, so a piece may end at any byte.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, bytes.size() - at);
        text += utility::conversions::latin1_to_utf8(std::string(reinterpret_cast<const char*>(&bytes[at]), size));
    }
    return text;
}

std::string Utf16ToUtf8(const std::vector<unsigned char>& bytes, bool bigEndian, std::size_t first)
{
    // Integer division drops an odd last byte.
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        // Byte order only decides which byte of each pair is high: bytes 0x41 0x00 read
        // little-endian give unit 0x0041.
        const unsigned char high = bytes[2 * i + (bigEndian ? 0 : 1)];
        const unsigned char low = bytes[2 * i + (bigEndian ? 1 : 0)];
        return static_cast<utf16char>((high << 8) | low);
    };
    std::string text;
    // Three bytes at most for each unit (a surrogate pair takes four for two).
    text.reserve(3 * (units - std::min(first, units)));
    utf16string piece;
    for (std::size_t at = first; at < units;) {
        std::size_t end = std::min(units, at + kPiece);
        // A surrogate pair is converted in one piece.
        if (end < units && unit(end - 1) >= 0xD800 && unit(end - 1) <= 0xDBFF)
            ++end;
        piece.clear();
        for (std::size_t i = at; i < end; ++i)
            piece.push_back(unit(i));
        text += utility::conversions::utf16_to_utf8(piece);
        at = end;
    }
    return text;
}

}  // namespace

std::optional<ReplyCharset> ConvertedCharset(const std::string& name)
{
    using utility::details::str_iequal;
    using web::http::details::charset_types;
    if (str_iequal(name, charset_types::latin1))
        return ReplyCharset::Latin1;
    if (str_iequal(name, charset_types::utf16))
        return ReplyCharset::Utf16;
    if (str_iequal(name, charset_types::utf16le))
        return ReplyCharset::Utf16Le;
    if (str_iequal(name, charset_types::utf16be))
        return ReplyCharset::Utf16Be;
    return std::nullopt;
}

std::string ToUtf8(ReplyCharset charset, const std::vector<unsigned char>& bytes)
{
    switch (charset) {
    case ReplyCharset::Latin1: return Latin1ToUtf8(bytes);
    case ReplyCharset::Utf16Le: return Utf16ToUtf8(bytes, false, 0);
    case ReplyCharset::Utf16Be: return Utf16ToUtf8(bytes, true, 0);
    case ReplyCharset::Utf16: break;
    }
    // FF FE means little-endian and FE FF big-endian; first = 1 skips the mark's unit. Without a
    // mark, big-endian is assumed.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Utf16ToUtf8(bytes, false, 1);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return Utf16ToUtf8(bytes, true, 1);
    return Utf16ToUtf8(bytes, true, 0);
}
