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
#include <optional>
#include <string>
#include <string_view>

// A text argument keeps at most this many characters (a character of UTF-8, or a byte that is
// not part of one, counts one): a real one (a path, a service's message, a short error body) is
// whole, and a line holds a few arguments at most.
inline constexpr std::size_t kLogTextCharacterLimit = 500;

// `text` with its control characters written out: "\r", "\n" and "\t", "\xHH" for the other
// C0 controls and DEL and for every byte that is not part of well-formed UTF-8, "\uHHHH" (or
// "\UHHHHHHHH" beyond U+FFFF) for every other character of kHiddenCharacterRanges
// (core/HiddenCharacters.h, from the Unicode data: the C1 controls, the format characters, the
// line and paragraph separators and the default-ignorable characters, which reorder or hide
// text); every other character as it is.
std::string EscapeLogText(std::string_view text);

// The start of `text` that a log line keeps: its first kLogTextCharacterLimit characters.
std::string_view LogTextKept(std::string_view text);

// The mark after a text the log keeps only the start of: "...[cut: <wholeBytes> bytes]" with
// the length of the whole text where it is known, "...[cut]" where it is not. Never the length
// of a part: a reader takes the figure for the text's.
std::string LogCutMark(std::optional<std::size_t> wholeBytes);

// `text` as a log line holds it: its kept start (LogTextKept), escaped (EscapeLogText), and when
// it is longer the mark LogCutMark(its length).
std::string LogTextArgument(std::string_view text);

// A text of which only a part was read (a reply's body read no further than a log keeps), as a
// log line gives it in two text arguments ("%s%s"): `kept`, the part's kept start, and `mark`,
// the mark of the cut when the text was cut (`isPart`, or by the log), empty otherwise. The mark
// gives `wholeBytes`, the length of the whole text where it is known, never the part's.
struct LoggedTextPart {
    std::string kept;
    std::string mark;
};
LoggedTextPart LogTextPart(std::string_view part, bool isPart, std::optional<std::size_t> wholeBytes);

// What vsnprintf makes of `format` and `args`, with every text argument (%s, %c, and the wide
// %ls, %lc, %S, %C as UTF-8) cut and escaped as LogTextArgument does before its width is
// applied. A wide character that is no character (a surrogate, a value beyond U+10FFFF) is
// written as U+FFFD.
std::string FormatLogText(const char* format, va_list args);
