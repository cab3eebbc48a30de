#include "platform/UrlOpener.h"
#include "tests/support/files/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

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

// Puts a recording "xdg-open" first on PATH for the test's duration.
class UrlOpenerSpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path opener = m_folder / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (m_folder / "opened.tmp").string()
                              << "\"\nmv \"" << (m_folder / "opened.tmp").string() << "\" \""
                              << (m_folder / "opened").string() << "\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_folder.string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_oldPath.c_str(), 1); }

    std::string WaitForOpened()
    {
        for (int i = 0; i < 100 && !fs::exists(m_folder / "opened"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(m_folder / "opened");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder m_temp;
    const fs::path& m_folder = m_temp.path();
    std::string m_oldPath;
};

TEST_F(UrlOpenerSpawnTest, HandsTheAddressToTheOpenerAsOneArgument)
{
    const std::string url = "https://example.com/search?q=a;b&c=$(id)";
    ASSERT_TRUE(OpenUrlInDesktop(url));
    EXPECT_EQ(WaitForOpened(), "1|" + url);
}

// The opener inherits nothing of the program but its standard input and outputs (the service's
// connections are not closed on exec).
TEST_F(UrlOpenerSpawnTest, TheOpenerInheritsOnlyItsStandardInputAndOutputs)
{
    fs::copy_file(KESTRUM_PROGRAM_STANDIN_EXE, m_folder / "xdg-open", fs::copy_options::overwrite_existing);
    const fs::path report = m_folder / "report";
    const int inheritable = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(inheritable, 3);
    ::setenv("KESTRUM_STANDIN_MODE", "report", 1);
    ::setenv("KESTRUM_STANDIN_REPORT", report.c_str(), 1);
    const bool opened = OpenUrlInDesktop("https://example.com/");
    ::unsetenv("KESTRUM_STANDIN_MODE");
    ::unsetenv("KESTRUM_STANDIN_REPORT");
    ::close(inheritable);
    ASSERT_TRUE(opened);
    for (int i = 0; i < 1200 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string fds = "<no report>";
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("fds="))
            fds = line.substr(4);
    EXPECT_EQ(fds, "0,1,2");
}

TEST_F(UrlOpenerSpawnTest, RefusesOtherSchemesWithoutStartingTheOpener)
{
    EXPECT_FALSE(OpenUrlInDesktop("file:///etc/passwd"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(m_folder / "opened"));
}

}  // namespace
