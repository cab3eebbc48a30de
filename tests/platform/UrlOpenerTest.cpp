#include "platform/UrlOpener.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/opener/RecordingUrlOpener.h"
#include "tests/support/process/StandInReport.h"
#include "tests/support/wait/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(UrlOpenerTest, OnlyWebAddressesCount)
{
    struct Case {
        const char* url;
        bool web;
    };
    for (const Case& c :
         {Case{"https://www.example.com/a?q=1", true}, Case{"HTTP://example.com", true}, Case{"http://", false},
          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"https://example.com/a b", false},
          Case{"https://example.com/\n--flag", false}, Case{"-https://example.com", false}, Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsWebAddress(c.url), c.web);
    }
}

class UrlOpenerSpawnTest : public ::testing::Test {
protected:
    TempFolder m_folder;
    RecordingUrlOpener m_opener{m_folder.path()};
};

TEST_F(UrlOpenerSpawnTest, HandsTheAddressToTheOpenerAsOneArgument)
{
    const std::string url = "https://example.com/search?q=a;b&c=$(id)";
    ASSERT_TRUE(OpenUrlInDesktop(url));
    EXPECT_EQ(m_opener.WaitForOpened(), "1|" + url);
}

// The opener inherits nothing of the program but its standard input and outputs (the service's
// connections are not closed on exec).
TEST_F(UrlOpenerSpawnTest, TheOpenerInheritsOnlyItsStandardInputAndOutputs)
{
    namespace fs = std::filesystem;
    fs::copy_file(KESTRUM_PROGRAM_STANDIN_EXE, m_folder.path() / "xdg-open", fs::copy_options::overwrite_existing);
    const fs::path report = m_folder.path() / "report";
    const int inheritable = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(inheritable, 3);
    bool opened = false;
    {
        ScopedEnvironment standIn;
        standIn.Set("KESTRUM_STANDIN_MODE", "report").Set("KESTRUM_STANDIN_REPORT", report.string());
        opened = OpenUrlInDesktop("https://example.com/");
    }
    ::close(inheritable);
    ASSERT_TRUE(opened);
    EXPECT_EQ(WaitForReportedDescriptors(report), "0,1,2");
}

// The opener can stay as long as the browser it started: it is not left as a child of the
// program, which nothing would wait for; and an opener that cannot be started is still said.
TEST_F(UrlOpenerSpawnTest, TheOpenerIsNoChildOfTheProgramAndOneThatCannotStartIsReported)
{
    namespace fs = std::filesystem;
    const fs::path started = m_folder.path() / "started";
    std::ofstream(m_folder.path() / "xdg-open")
        << "#!/bin/sh\necho $$ > '" << started.string() << ".tmp'\nmv '" << started.string() << ".tmp' '"
        << started.string() << "'\nexec sleep 60\n";
    fs::permissions(m_folder.path() / "xdg-open", fs::perms::owner_all);
    ASSERT_TRUE(OpenUrlInDesktop("https://example.com/"));
    ASSERT_TRUE(kestrum::test::Eventually([&] { return fs::exists(started); }));
    const pid_t opener = std::stoi(ReadText(started));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours, running or ended
    EXPECT_EQ(errno, ECHILD);
    ::kill(opener, SIGTERM);

    // One that is there but cannot be run, and none at all.
    std::ofstream(m_folder.path() / "xdg-open", std::ios::trunc) << "\177ELF, but not a program";
    EXPECT_FALSE(OpenUrlInDesktop("https://example.com/"));
    ScopedEnv nowhere("PATH", (m_folder.path() / "empty").string());
    EXPECT_FALSE(OpenUrlInDesktop("https://example.com/"));
}

TEST_F(UrlOpenerSpawnTest, RefusesOtherSchemesWithoutStartingTheOpener)
{
    EXPECT_FALSE(OpenUrlInDesktop("file:///etc/passwd"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time for an opener that was started
    EXPECT_FALSE(m_opener.Opened());
}

}  // namespace
