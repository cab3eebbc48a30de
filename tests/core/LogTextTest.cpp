// Bytes of text from outside that are not UTF-8 reach the log escaped: a lone byte such as 0x9B
// is a control of its own to many terminals (it starts a control sequence).
#include "core/LogText.h"
#include "core/HiddenCharacters.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"

#include "app/gallery/installation/TestInstallation.h"
#include "platform/UserName.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

TEST(LogText, EveryByteThatIsNotPartOfUtf8IsEscaped)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"\x9b"
         "2Jcleared",
         "\\x9b2Jcleared"},                            // a lone continuation byte
        {"a\xc3(b", "a\\xc3(b"},                       // a lead byte without its follower
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong "/"
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // an overlong "/" in three bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xff\xfe", "\\xff\\xfe"},                    // never in UTF-8
        {"end\xe2\x80", "end\\xe2\\x80"},              // cut off at the end
        {"Th\xc3\xb4ng b\xc3\xa1o \xf0\x9f\x98\x80", "Th\xc3\xb4ng b\xc3\xa1o \xf0\x9f\x98\x80"},  // text as it is
        {"\xc2\x9b", "\\u009b"},  // U+009B itself, as before
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.escaped, EscapeLogText(c.text)) << c.escaped;
}

TEST(LogText, ARawCsiByteIsEscapedInTheLogFile)
{
    const TestInstallation installation;
    const ScopedTimeZone zone("UTC0");
    SetLogClockForTesting([] { return std::chrono::system_clock::from_time_t(1709164800); });
    WriteLog("said: %s\n", "\x9b"
                           "31mred");
    SetLogClockForTesting({});
    EXPECT_EQ("02/29 00:00:00 said: \\x9b31mred\r\n",
              ReadTestFile(installation.LogsFolder() / ("20240229-KestrumManager-" + GetWindowsUserName() + ".log")));
}

// What one line with the text argument `text` writes into the day's log file.
class LogFileLine : public ::testing::Test {
protected:
    void TearDown() override { SetLogClockForTesting({}); }

    std::string Logged(const std::string& text)
    {
        return LoggedBy([&text] { WriteLog("said: %s|%s\n", text.c_str(), "next"); });
    }

    // What `write`, one line logged, writes into the day's log file.
    std::string LoggedBy(const std::function<void()>& write)
    {
        SetLogClockForTesting([] { return std::chrono::system_clock::from_time_t(1709164800); });
        const auto file = installation.LogsFolder() / ("20240229-KestrumManager-" + GetWindowsUserName() + ".log");
        std::filesystem::remove(file);
        write();
        return ReadTestFile(file);
    }

    const TestInstallation installation;
    const ScopedTimeZone zone{"UTC0"};
};

// The UTF-8 form of the code point `point`.
std::string Utf8(char32_t point)
{
    std::u16string wide;
    if (point < 0x10000) {
        wide += static_cast<char16_t>(point);
    } else {
        wide += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
        wide += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
    return WideToUtf8(wide);
}

// Characters that reorder the text around them or show nothing would make a line read otherwise
// than it is (a name that reads "txt.exe" backwards, a word that hides another, tags that hide a
// message): they are written as escapes, in every length of UTF-8; their neighbours, and text, as
// they are.
TEST_F(LogFileLine, CharactersThatReorderOrHideTextAreWrittenEscaped)
{
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        // zero-width characters, left-to-right and right-to-left marks
        {"\u200b\u200c\u200d\u200e\u200f", "\\u200b\\u200c\\u200d\\u200e\\u200f"},
        // line and paragraph separators, embeddings and overrides
        {"\u2028\u2029\u202a\u202b\u202c\u202d\u202e", "\\u2028\\u2029\\u202a\\u202b\\u202c\\u202d\\u202e"},
        // word joiner and the invisible operators, isolates, the deprecated format characters
        {"\u2060\u2061\u2062\u2063\u2064", "\\u2060\\u2061\\u2062\\u2063\\u2064"},
        {"\u2066\u2067\u2068\u2069\u206a\u206f", "\\u2066\\u2067\\u2068\\u2069\\u206a\\u206f"},
        // byte order mark, Arabic letter mark, soft hyphen, combining grapheme joiner
        {"\ufeff\u061c\u00ad\u034f", "\\ufeff\\u061c\\u00ad\\u034f"},
        // Mongolian vowel separator and variation selectors, variation selectors
        {"\u180b\u180e\u180f\ufe00\ufe0f", "\\u180b\\u180e\\u180f\\ufe00\\ufe0f"},
        // the Hangul fillers, interlinear annotation, the reserved default-ignorables before it
        {"\u115f\u1160\u3164\uffa0", "\\u115f\\u1160\\u3164\\uffa0"},
        {"\ufff0\ufff9\ufffb", "\\ufff0\\ufff9\\ufffb"},
        // four bytes: musical format characters, tags ("ok<tags>end" would read "okend"),
        // variation selectors beyond the first plane, the reserved end of the tag block
        {"\U0001d173\U0001d17a", "\\U0001d173\\U0001d17a"},
        {"ok\U000e0001\U000e0041\U000e007fend", "ok\\U000e0001\\U000e0041\\U000e007fend"},
        {"\U000e0100\U000e01ef\U000e0fff", "\\U000e0100\\U000e01ef\\U000e0fff"},
        // a name that would read "invoiceexe.jpg"
        {"invoice\u202egpj.exe", "invoice\\u202egpj.exe"},
        // the neighbours of the ranges above, and text, as they are
        {"\u200a\u2010\u2027\u202f\u205f\u2070\ufefc\u00ac\u00ae\u034e\u0350",
         "\u200a\u2010\u2027\u202f\u205f\u2070\ufefc\u00ac\u00ae\u034e\u0350"},
        {"\u180a\u1810\ufdff\ufe10\u115e\u1161\u3163\u3165\uff9f\uffa1\uffef\ufffc",
         "\u180a\u1810\ufdff\ufe10\u115e\u1161\u3163\u3165\uff9f\uffa1\uffef\ufffc"},
        {"\U0001d172\U0001d17b\U000e1000\U0001f600", "\U0001d172\U0001d17b\U000e1000\U0001f600"},
        {"Th\u00f4ng b\u00e1o", "Th\u00f4ng b\u00e1o"},
    };
    for (const Case& c : cases)
        EXPECT_EQ("02/29 00:00:00 said: " + c.written + "|next\r\n", Logged(c.text)) << c.written;
}

// Each range of the table from the Unicode data is escaped to both its ends, and the code points
// just outside it are not.
TEST(LogText, EveryRangeOfHiddenCharactersIsEscapedToItsEnds)
{
    const auto escaped = [](char32_t point) {
        char text[16];
        std::snprintf(text, sizeof text,
                      point < 0x80      ? "\\x%02x"
                      : point <= 0xFFFF ? "\\u%04x"
                                        : "\\U%08x",
                      static_cast<unsigned>(point));
        return std::string(text);
    };
    for (const CodePointRange& range : kHiddenCharacterRanges) {
        EXPECT_EQ(escaped(range.first), EscapeLogText(Utf8(range.first)));
        EXPECT_EQ(escaped(range.last), EscapeLogText(Utf8(range.last)));
        if (range.first > 0) {
            EXPECT_EQ(Utf8(range.first - 1), EscapeLogText(Utf8(range.first - 1)));
        }
        EXPECT_EQ(Utf8(range.last + 1), EscapeLogText(Utf8(range.last + 1)));
    }
}

// The wide conversions write their text as UTF-8, cut and escaped as the narrow ones; a wide
// value that is no character is written as U+FFFD.
TEST_F(LogFileLine, WideTextIsWrittenAsUtf8AndEscaped)
{
    const wchar_t tagged[] = L"ok\U000e0041\U000e0042end\u202e\n";
    const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'b', L'\0'};
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string written;
    };
    const Case cases[] = {
        {"%ls", [&] { WriteLog("%ls|%s\n", tagged, "next"); }, "ok\\U000e0041\\U000e0042end\\u202e\\n|next"},
        {"%lc", [] { WriteLog("%lc%lc%lc|%s\n", L'\u200b', L'\U000e0020', L'\u00e1', "next"); },
         "\\u200b\\U000e0020\u00e1|next"},
        {"%S and %C", [&] { WriteLog("%S|%C\n", tagged, L'\u2066'); }, "ok\\U000e0041\\U000e0042end\\u202e\\n|\\u2066"},
        {"width", [] { WriteLog("[%6ls|%-4lc]\n", L"\u00e1", L'\u200b'); }, "[    \u00e1|\\u200b]"},
        {"no character", [&] { WriteLog("%ls\n", broken); }, "a\ufffd\ufffdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ("02/29 00:00:00 " + c.written + "\r\n", LoggedBy(c.write)) << c.name;
}

// A text argument is cut after kLogTextCharacterLimit characters, between two characters and
// before it is escaped, and the cut is marked with the length it had; the next argument keeps its
// place.
TEST_F(LogFileLine, ALongTextIsCutAndMarked)
{
    const std::size_t limit = kLogTextCharacterLimit;
    const auto repeat = [](std::size_t times, const std::string& piece) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {std::string(limit, 'x'), std::string(limit, 'x')},
        {std::string(limit + 1, 'x'), std::string(limit, 'x') + "...[cut: " + std::to_string(limit + 1) + " bytes]"},
        {std::string(60000, 'r'), std::string(limit, 'r') + "...[cut: 60000 bytes]"},
        {repeat(limit, "\u1ea1") + "!",
         repeat(limit, "\u1ea1") + "...[cut: " + std::to_string(3 * limit + 1) + " bytes]"},
        {repeat(limit + 1, "\n"), repeat(limit, "\\n") + "...[cut: " + std::to_string(limit + 1) + " bytes]"},
        {repeat(limit + 1, "\xff"), repeat(limit, "\\xff") + "...[cut: " + std::to_string(limit + 1) + " bytes]"},
    };
    for (const Case& c : cases) {
        const std::string line = Logged(c.text);
        EXPECT_EQ("02/29 00:00:00 said: " + c.written + "|next\r\n", line) << c.text.size();
        EXPECT_LT(line.size(), 6 * limit + 100);
    }
}

// A text read only in part (up to a precision that it does not end within) is marked cut without
// a figure: the figure would be the part's, not the text's. A wide text is marked with the length
// of its UTF-8 form, which is the text the line holds.
TEST_F(LogFileLine, ACutMarkNeverGivesTheLengthOfAPart)
{
    const std::size_t limit = kLogTextCharacterLimit;
    const std::string longText(60000, 'r');
    const std::string shortText(limit + 50, 'r');
    const std::wstring wide(limit + 100, L'\u1ea1');
    std::string kept;
    for (std::size_t i = 0; i < limit; ++i)
        kept += "\u1ea1";
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string written;
    };
    const Case cases[] = {
        {"read up to a precision", [&] { WriteLog("%.*s|\n", 4000, longText.c_str()); },
         std::string(limit, 'r') + "...[cut]|"},
        {"ends within the precision", [&] { WriteLog("%.*s|\n", 4000, shortText.c_str()); },
         std::string(limit, 'r') + "...[cut: " + std::to_string(limit + 50) + " bytes]|"},
        {"wide", [&] { WriteLog("%ls|\n", wide.c_str()); },
         kept + "...[cut: " + std::to_string(3 * (limit + 100)) + " bytes]|"},
        {"wide up to a precision of bytes",
         [&] { WriteLog("%.*ls|\n", 3 * static_cast<int>(limit + 10), wide.c_str()); }, kept + "...[cut]|"},
        // seven characters of three bytes, and two bytes that hold no eighth
        {"wide within a precision of bytes", [&] { WriteLog("%.*ls|\n", 23, wide.c_str()); }, kept.substr(0, 21) + "|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ("02/29 00:00:00 " + c.written + "\r\n", LoggedBy(c.write)) << c.name;
}

}  // namespace
