// Bytes of text from outside that are not UTF-8 reach the log escaped: a lone byte such as 0x9B
// is a control of its own to many terminals (it starts a control sequence).
#include "core/LogText.h"
#include "core/WriteLog.h"

#include "app/gallery/installation/TestInstallation.h"
#include "platform/UserName.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
        SetLogClockForTesting([] { return std::chrono::system_clock::from_time_t(1709164800); });
        const auto file = installation.LogsFolder() / ("20240229-KestrumManager-" + GetWindowsUserName() + ".log");
        std::filesystem::remove(file);
        WriteLog("said: %s|%s\n", text.c_str(), "next");
        return ReadTestFile(file);
    }

    const TestInstallation installation;
    const ScopedTimeZone zone{"UTC0"};
};

// Characters that reorder the text around them or show nothing would make a line read otherwise
// than it is (a name that reads "txt.exe" backwards, a word that hides another): they are written
// as escapes; their neighbours, and text, as they are.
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
        // word joiner and the invisible operators, isolates
        {"\u2060\u2061\u2062\u2063\u2064", "\\u2060\\u2061\\u2062\\u2063\\u2064"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        // byte order mark, Arabic letter mark
        {"\ufeff\u061c", "\\ufeff\\u061c"},
        // a name that would read "invoiceexe.jpg"
        {"invoice\u202egpj.exe", "invoice\\u202egpj.exe"},
        // the neighbours of each range, and text, as they are
        {"\u200a\u2010\u2027\u202f\u205f\u206a\ufefc\ufe0f", "\u200a\u2010\u2027\u202f\u205f\u206a\ufefc\ufe0f"},
        {"Th\u00f4ng b\u00e1o", "Th\u00f4ng b\u00e1o"},
    };
    for (const Case& c : cases)
        EXPECT_EQ("02/29 00:00:00 said: " + c.written + "|next\r\n", Logged(c.text)) << c.written;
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

}  // namespace
