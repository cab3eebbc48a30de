#pragma once
// The charsets besides UTF-8 in which the HTTP library reads a JSON reply: Latin-1 and UTF-16.
// The library converts such a body whole, first to UTF-16 and then to UTF-8, before it parses
// it: several copies of two to four times the body at once (135-168 MB at the peak for a reply
// of the bound's size). Here the body becomes one UTF-8 text in one pass, piece by piece through
// the library's own conversions, so that the text is the one the library would parse.
#include <optional>
#include <string>
#include <vector>

enum class ReplyCharset {
    Latin1,
    Utf16,  // the byte-order mark decides, and is left out; big-endian without one
    Utf16Le,
    Utf16Be,
};

// The charset a Content-Type names (without regard to case, as the library compares them), when
// it is one the library converts; none for UTF-8 and ASCII, which it reads as they are, and for
// any other name.
std::optional<ReplyCharset> ConvertedCharset(const std::string& name);

// `bytes` in `charset` as the UTF-8 text the library makes of them: the odd last byte of a
// UTF-16 body left out, a high surrogate without its low one refused with the library's
// std::range_error (a lone low one converted as any other unit).
std::string ToUtf8(ReplyCharset charset, const std::vector<unsigned char>& bytes);
