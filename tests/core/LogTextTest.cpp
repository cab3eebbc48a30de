// Bytes of text from outside that are not UTF-8 reach the log escaped: a lone byte such as 0x9B
// is a control of its own to many terminals (it starts a control sequence).
#include "core/LogText.h"
#include "core/WriteLog.h"

#include "app/gallery/installation/TestInstallation.h"
#include "platform/UserName.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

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

}  // namespace
