#pragma once
// The text arguments of a log line come from anywhere: a service's description or reply body,
// the identity provider's error, a proxy's or a file's name, an exception's message. A control
// character in one of them could start a line of its sender's choosing, or move the cursor of
// whoever reads the log on a terminal, so the logger writes them escaped. The format itself is
// the program's own and keeps its line breaks.
#include <cstdarg>
#include <string>
#include <string_view>

// `text` with its control characters written out: "\r", "\n" and "\t", "\xHH" for the other
// C0 controls and DEL and for every byte that is not part of well-formed UTF-8, "\uHHHH" for
// the C1 controls and the Unicode line and paragraph separators (as UTF-8); every other
// character as it is.
std::string EscapeLogText(std::string_view text);

// What vsnprintf makes of `format` and `args`, with every text argument (%s, %c) escaped by
// EscapeLogText before its width is applied.
std::string FormatLogText(const char* format, va_list args);
