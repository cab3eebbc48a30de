// How the sign-on starts and ends its browser program, with a stand-in for the browser: the
// address goes through its input, never its command line; it inherits no descriptor of the tray
// program but its input and output; one that does not end when told is ended; and one that
// lies where another user could change it is not started at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/TextConversion.h"
#include "platform/ui/Dialog.h"
#include "signin/SsoBrowserWindow.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/process/StandInReport.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/wait/Eventually.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAddress[] =
    "http://127.0.0.1:1/idp/authorize?login_hint=chi.le&response_type=code&state=the-secret-state";

// A browser started by the sign-on, run on a thread of the test; its report once it has one.
class StartedBrowser {
public:
    StartedBrowser(SsoBrowserWindow& browser, const std::string& mode, const fs::path& report) : m_report(report)
    {
        m_standIn.Set("KESTRUM_STANDIN_MODE", mode).Set("KESTRUM_STANDIN_REPORT", report.string());
        m_thread = std::thread([this, &browser] {
            m_code = browser.Run(Utf8ToWide(kAddress));
            m_done = true;
        });
    }
    ~StartedBrowser()
    {
        // A browser the sign-on failed to end must not outlive the test.
        if (!WaitUntilDone()) {
            const auto report = Report();
            if (report.count("pid"))
                ::kill(std::stoi(report.at("pid")), SIGKILL);
        }
        m_thread.join();
    }

    std::map<std::string, std::string> Report() const { return ReadStandInReport(m_report); }
    // Waits for the stand-in to have written its report.
    std::map<std::string, std::string> WaitForReport() const
    {
        kestrum::test::Eventually([&] { return fs::exists(m_report) || m_done; });
        return Report();
    }
    // Waits for Run to return.
    bool WaitUntilDone() const
    {
        return kestrum::test::Eventually([&] { return m_done.load(); });
    }
    int Code() const { return m_code; }

private:
    fs::path m_report;
    ScopedEnvironment m_standIn;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_code{-1};
    std::thread m_thread;
};

TEST(SsoBrowserWindowTest, TheAddressGoesThroughItsInputAndNothingElseIsInherited)
{
    const TempFolder folder;
    // A descriptor of the tray program that a started program could inherit: a listening socket
    // opened without close-on-exec, as the HTTP library opens its own.
    const kestrum::test::HeldPort listening({.inheritable = true});
    ASSERT_GE(listening.Fd(), 3);
    const LogTail log;
    SsoBrowserWindow browser(KESTRUM_SSO_BROWSER_STANDIN_EXE);
    {
        StartedBrowser started(browser, "obey", folder.path() / "report");
        const auto report = started.WaitForReport();
        EXPECT_EQ(report.count("pid") ? report.at("address") : "<no report>", kAddress);
        // What every local user can read of the browser: no address, no state.
        EXPECT_EQ(report.count("cmdline") ? report.at("cmdline") : "",
                  std::string(KESTRUM_SSO_BROWSER_STANDIN_EXE) + " ");
        EXPECT_EQ(report.count("fds") ? report.at("fds") : "", "0,1,2");
        browser.End();
        ASSERT_TRUE(started.WaitUntilDone());
        EXPECT_EQ(started.Code(), kestrum::ui::IDOK);
    }
    EXPECT_TRUE(log.Contains("Single sign-on browser started (process ")) << log.Text();
    EXPECT_TRUE(log.Contains("Single sign-on browser ended: 1\r\n")) << log.Text();
    EXPECT_FALSE(log.Contains("the-secret-state")) << log.Text();
}

// A hung browser: told to end, it takes no notice; a short grace later it is ended all the same,
// and the sign-on goes on as after a browser the user closed.
TEST(SsoBrowserWindowTest, ABrowserThatIgnoresTheEndIsEnded)
{
    const TempFolder folder;
    const LogTail log;
    SsoBrowserWindow browser(KESTRUM_SSO_BROWSER_STANDIN_EXE);
    StartedBrowser started(browser, "ignore", folder.path() / "report");
    const auto report = started.WaitForReport();
    ASSERT_TRUE(report.count("pid"));
    browser.End();
    ASSERT_TRUE(started.WaitUntilDone()) << "the browser was never ended";
    EXPECT_EQ(started.Code(), kestrum::ui::IDCANCEL);
    EXPECT_NE(::kill(std::stoi(report.at("pid")), 0), 0) << "the browser still runs";
    EXPECT_TRUE(log.Contains("Single sign-on browser did not end when told: ending it\r\n")) << log.Text();
}

// The browser program where another user could put a program of their own: not started.
TEST(SsoBrowserWindowTest, AProgramOthersCouldChangeIsNotStarted)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
    };
    for (const Case& c :
         {Case{"folder writable by others", 0777, 0755}, Case{"folder writable by its group", 0775, 0755},
          Case{"program writable by others", 0755, 0757}}) {
        const TempFolder temporary;
        const fs::path folder = temporary.path() / "bin";
        fs::create_directory(folder);
        const fs::path program = folder / "kestrum-sso-browser";
        fs::copy_file(KESTRUM_SSO_BROWSER_STANDIN_EXE, program);
        ASSERT_EQ(::chmod(program.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const LogTail log;
        SsoBrowserWindow browser(program);
        ScopedEnvironment standIn;
        standIn.Set("KESTRUM_STANDIN_REPORT", (temporary.path() / "report").string())
            .Set("KESTRUM_STANDIN_MODE", "exit");  // were it started, it would not wait
        EXPECT_EQ(browser.Run(Utf8ToWide(kAddress)), kestrum::ui::IDCANCEL) << c.name;
        EXPECT_FALSE(fs::exists(temporary.path() / "report")) << c.name << ": it was started";
        EXPECT_TRUE(log.Contains("Single sign-on browser not started: ")) << c.name << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("writable by others")) << c.name << "\n" << log.Text();
    }
}

// The browser shows web pages only: a local file, inline data or script is no sign-on page, and
// no browser program is started for it.
TEST(SsoBrowserWindowTest, OnlyWebAddressesStartABrowser)
{
    for (const char* address : {"file:///etc/passwd", "FILE:///etc/passwd", "data:text/html,<script>alert(1)</script>",
                                "javascript:alert(document.cookie)", "about:blank", "ftp://127.0.0.1/", "http://"}) {
        const TempFolder temporary;
        const LogTail log;
        SsoBrowserWindow browser(KESTRUM_SSO_BROWSER_STANDIN_EXE);
        ScopedEnvironment standIn;
        standIn.Set("KESTRUM_STANDIN_REPORT", (temporary.path() / "report").string())
            .Set("KESTRUM_STANDIN_MODE", "exit");  // were it started, it would not wait
        EXPECT_EQ(browser.Run(Utf8ToWide(address)), kestrum::ui::IDCANCEL) << address;
        EXPECT_FALSE(fs::exists(temporary.path() / "report")) << address << ": it was started";
        EXPECT_TRUE(log.Contains("Single sign-on browser not started: not an http or https address\r\n"))
            << address << "\n"
            << log.Text();
    }
}

}  // namespace
