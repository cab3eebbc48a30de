#include "core/LogText.h"

#include "core/HiddenCharacters.h"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>

namespace {

void AppendCodePoint(std::string& out, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, value <= 0xFFFF ? "\\u%04x" : "\\U%08x", value);
    out += text;
}

// One conversion of printf with its value, as snprintf writes it.
template <typename T>
void AppendFormatted(std::string& out, const std::string& directive, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char small[128];
    const int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0)
        return;
    if (static_cast<std::size_t>(needed) < sizeof small) {
        out.append(small, static_cast<std::size_t>(needed));
        return;
    }
    std::string large(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(large.data(), large.size(), directive.c_str(), value);
    out.append(large.data(), static_cast<std::size_t>(needed));
#pragma GCC diagnostic pop
}

// A text argument: cut and escaped, then padded to its width as printf pads. `wholeBytes` is the
// length of the text that `text` starts, where it is known.
void AppendText(std::string& out, std::string_view text, std::optional<std::size_t> wholeBytes, int width, bool left)
{
    const std::string_view kept = LogTextKept(text);
    std::string escaped = EscapeLogText(kept);
    if (kept.size() < text.size())
        escaped += LogCutMark(wholeBytes);
    const std::size_t padding = width > 0 && static_cast<std::size_t>(width) > escaped.size()
                                    ? static_cast<std::size_t>(width) - escaped.size()
                                    : 0;
    if (!left)
        out.append(padding, ' ');
    out += escaped;
    if (left)
        out.append(padding, ' ');
}

// The length of the well-formed UTF-8 sequence that starts at `at` (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF); 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t ahead) {
        return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : 0u;
    };
    const auto continuation = [&](std::size_t ahead) { return (byte(ahead) & 0xC0) == 0x80; };
    const unsigned c = byte(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned second = byte(1);
        const bool allowed = c == 0xE0 ? second >= 0xA0 : c == 0xED ? second <= 0x9F : true;
        return allowed && continuation(1) && continuation(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned second = byte(1);
        const bool allowed = c == 0xF0 ? second >= 0x90 : c == 0xF4 ? second <= 0x8F : true;
        return allowed && continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void AppendByte(std::string& out, unsigned char c)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The code point of the well-formed sequence of `length` bytes (2 to 4) at the start of `text`.
unsigned CodePoint(std::string_view text, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[0]) & (0x7Fu >> length);
    unsigned point = lead;
    for (std::size_t at = 1; at < length; ++at)
        point = point << 6 | (static_cast<unsigned char>(text[at]) & 0x3Fu);
    return point;
}

// Characters written as code points: those of the Unicode data that act on a terminal (the C1
// controls) or make a line read otherwise than it is, reordering the text around them, showing
// nothing or breaking it where a reader's tool breaks lines.
bool WrittenAsCodePoint(unsigned c)
{
    const auto* const end = std::end(kHiddenCharacterRanges);
    const auto* const after =
        std::upper_bound(std::begin(kHiddenCharacterRanges), end, c,
                         [](unsigned point, const CodePointRange& range) { return point < range.first; });
    return after != std::begin(kHiddenCharacterRanges) && c <= std::prev(after)->last;
}

// The UTF-8 form of the wide character `c`; U+FFFD for a value that is no character.
std::string Utf8OfWide(wint_t c)
{
    auto point = static_cast<std::uint32_t>(c);
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        point = 0xFFFD;
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    return out;
}

// A wide text argument (%ls) as UTF-8, cut and escaped as a narrow one. A precision bounds the
// bytes written, as printf's does, and what is read: the text need not end within it. Past the
// characters a line keeps, the rest is only measured, for the cut's mark.
void AppendWideText(std::string& out, const wchar_t* text, int precision, int width, bool left)
{
    const auto room = precision >= 0 ? static_cast<std::size_t>(precision) : std::string::npos;
    std::string start;
    std::size_t bytes = 0;
    bool ended = false;
    // Each wide character is one character of the line: one more than a line keeps is enough to
    // cut it.
    for (std::size_t i = 0; bytes < room; ++i) {
        if (text[i] == L'\0') {
            ended = true;
            break;
        }
        const std::string piece = Utf8OfWide(static_cast<wint_t>(text[i]));
        if (piece.size() > room - bytes)
            break;
        bytes += piece.size();
        if (i <= kLogTextCharacterLimit)
            start += piece;
    }
    AppendText(out, start, ended ? std::optional<std::size_t>(bytes) : std::nullopt, width, left);
}

}  // namespace

std::string EscapeLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // 0 for a byte that is not part of a character: a terminal may take it for a control of
        // its own (0x9B starts a control sequence on many).
        const std::size_t length = Utf8SequenceLength(text, i);
        const unsigned point = length >= 2 ? CodePoint(text.substr(i), length) : c;
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || length == 0) {
            AppendByte(out, c);
        } else if (point >= 0x80 && WrittenAsCodePoint(point)) {
            AppendCodePoint(out, point);
            i += length - 1;
        } else {
            out.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return out;
}

std::string_view LogTextKept(std::string_view text)
{
    std::size_t kept = 0;
    for (std::size_t characters = 0; kept < text.size() && characters < kLogTextCharacterLimit; ++characters)
        kept += std::max<std::size_t>(Utf8SequenceLength(text, kept), 1);
    return text.substr(0, kept);
}

std::string LogCutMark(std::optional<std::size_t> wholeBytes)
{
    return wholeBytes ? "...[cut: " + std::to_string(*wholeBytes) + " bytes]" : std::string("...[cut]");
}

std::string LogTextArgument(std::string_view text)
{
    std::string out;
    AppendText(out, text, text.size(), 0, false);
    return out;
}

LoggedTextPart LogTextPart(std::string_view part, bool isPart, std::optional<std::size_t> wholeBytes)
{
    const std::string_view kept = LogTextKept(part);
    return {std::string(kept), isPart || kept.size() < part.size() ? LogCutMark(wholeBytes) : std::string()};
}

std::string FormatLogText(const char* format, va_list args)
{
    std::string out;
    const char* at = format ? format : "";
    while (*at != '\0') {
        if (*at != '%') {
            const char* next = std::strchr(at, '%');
            const std::size_t run = next ? static_cast<std::size_t>(next - at) : std::strlen(at);
            out.append(at, run);
            at += run;
            continue;
        }
        const char* start = at++;
        if (*at == '%') {
            out += '%';
            ++at;
            continue;
        }
        // The conversion as written, with the widths and precisions taken from the arguments
        // written in.
        std::string directive = "%";
        bool left = false;
        while (*at != '\0' && std::strchr("-+ #0'I", *at) != nullptr) {
            left = left || *at == '-';
            directive += *at++;
        }
        int width = 0;
        if (*at == '*') {
            ++at;
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = -width;
                directive += '-';
            }
            directive += std::to_string(width);
        } else {
            while (IsDigit(*at)) {
                width = width * 10 + (*at - '0');
                directive += *at++;
            }
        }
        int precision = -1;
        if (*at == '.') {
            ++at;
            if (*at == '*') {
                ++at;
                precision = va_arg(args, int);
                if (precision >= 0)
                    directive += "." + std::to_string(precision);
            } else {
                precision = 0;
                while (IsDigit(*at)) {
                    precision = precision * 10 + (*at - '0');
                    ++at;
                }
                directive += "." + std::to_string(precision);
            }
        }
        std::string length;
        while (*at != '\0' && std::strchr("hlLqjzZt", *at) != nullptr)
            length += *at++;
        const char conversion = *at;
        if (conversion == '\0') {
            out += start;  // a conversion cut off by the end of the format, as written
            break;
        }
        ++at;
        directive += length;
        directive += conversion;
        // On this platform every integer length but "ll" is a long: one branch reads them all.
        static_assert(sizeof(long) == sizeof(std::intmax_t) && sizeof(long) == sizeof(ssize_t)
                      && sizeof(long) == sizeof(std::ptrdiff_t) && sizeof(long) == sizeof(std::size_t));
        const bool isLong = length == "l" || length == "j" || length == "z" || length == "Z" || length == "t";
        const bool isLongLong = length == "ll" || length == "q" || length == "L";
        switch (conversion) {
        case 'd':
        case 'i':
            if (isLong)
                AppendFormatted(out, directive, va_arg(args, long));
            else if (isLongLong)
                AppendFormatted(out, directive, va_arg(args, long long));
            else
                AppendFormatted(out, directive, va_arg(args, int));  // hh and h arrive as int
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (isLong)
                AppendFormatted(out, directive, va_arg(args, unsigned long));
            else if (isLongLong)
                AppendFormatted(out, directive, va_arg(args, unsigned long long));
            else
                AppendFormatted(out, directive, va_arg(args, unsigned));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                AppendFormatted(out, directive, va_arg(args, long double));
            else
                AppendFormatted(out, directive, va_arg(args, double));
            break;
        case 'p': AppendFormatted(out, directive, va_arg(args, void*)); break;
        case 'c':
        case 'C':
            if (length == "l" || conversion == 'C') {
                const std::string c = Utf8OfWide(va_arg(args, wint_t));
                AppendText(out, c, c.size(), width, left);
            } else {
                const char c = static_cast<char>(va_arg(args, int));
                AppendText(out, std::string_view(&c, 1), 1, width, left);
            }
            break;
        case 's':
        case 'S':
            if (length == "l" || conversion == 'S') {
                const wchar_t* text = va_arg(args, const wchar_t*);
                AppendWideText(out, text != nullptr ? text : L"(null)", precision, width, left);
            } else {
                const char* text = va_arg(args, const char*);
                if (text == nullptr)
                    text = "(null)";
                // A precision bounds what is read: the text need not end within it, and when it
                // does not, its length is not known.
                const std::size_t size =
                    precision >= 0 ? ::strnlen(text, static_cast<std::size_t>(precision)) : std::strlen(text);
                const bool ended = precision < 0 || size < static_cast<std::size_t>(precision);
                AppendText(out, std::string_view(text, size), ended ? std::optional<std::size_t>(size) : std::nullopt,
                           width, left);
            }
            break;
        case 'n': (void)va_arg(args, void*); break;  // stores nothing
        default: out.append(start, at); break;       // not a conversion: as written
        }
    }
    return out;
}
