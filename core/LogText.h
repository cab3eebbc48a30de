#pragma once
// The text arguments of a log line come from anywhere: a service's description or reply body,
// a reply's reason phrase or header, the identity provider's error, a proxy's or a file's name,
// an exception's message. A control character in one of them could start a line of its sender's
// choosing, or move the cursor of whoever reads the log on a terminal, and a character that
// reorders or hides text could make a line read otherwise than it is, so the logger writes them
// escaped. Nor may one of them make a line as long as its sender likes: each is cut. The format
// itself is the program's own and keeps its line breaks.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// A text argument keeps at most this many characters (a character of UTF-8, or a byte that is
// not part of one, counts one): a real one (a path, a service's message, a short error body) is
// whole, and a line holds a few arguments at most.
inline constexpr std::size_t kLogTextCharacterLimit = 500;

// `text` with its control characters written out: "\r", "\n" and "\t", "\xHH" for the other
// C0 controls and DEL and for every byte that is not part of well-formed UTF-8, "\uHHHH" for
// the C1 controls and for the characters that reorder or hide text (the bidirectional controls
// U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069, the zero-width and invisible ones
// U+200B..U+200D and U+2060..U+2065, the line and paragraph separators U+2028 and U+2029, and
// U+FEFF); every other character as it is.
std::string EscapeLogText(std::string_view text);

// `text` as a log line holds it: its first kLogTextCharacterLimit characters, escaped
// (EscapeLogText), and when it is longer the mark "...[cut: <its length> bytes]".
std::string LogTextArgument(std::string_view text);

// What vsnprintf makes of `format` and `args`, with every text argument (%s, %c) cut and escaped
// by LogTextArgument before its width is applied.
std::string FormatLogText(const char* format, va_list args);
