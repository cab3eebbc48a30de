// The single sign-on with the real browser program offscreen: its embedded web view loads the
// identity provider's page and follows its redirect to the loopback listener, which ends the
// browser and exchanges the code with the client secret; then the sign-in completes. State and
// code hold the characters that a query escapes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SignInTestSupport.h"
#include "core/TextConversion.h"
#include "platform/ui/Dialog.h"
#include "signin/LoginThread.h"
#include "signin/OAuth2Session.h"
#include "signin/SsoBrowserWindow.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/wait/Eventually.h"

namespace {

using kestrum::test::Eventually;
using web::json::value;

// Chromium runs without GPU, and without its sandbox when the tests run as root (unless the
// tests' environment says how it runs).
class ChromiumFlags {
    ScopedEnv m_flags{"QTWEBENGINE_CHROMIUM_FLAGS",
                      EnvValue("QTWEBENGINE_CHROMIUM_FLAGS").value_or("--disable-gpu --no-sandbox")};
};

// The scripted view with the program's browser dialog in place of the stand-in.
class BrowserView : public ScriptedLoginView {
public:
    int RunSsoBrowser(const std::u16string& url) override
    {
        browserUrls.push_back(url);
        return m_browser.Run(url);
    }
    void EndSsoBrowser() override
    {
        browserEnded = true;
        m_browser.End();
    }

private:
    SsoBrowserWindow m_browser{KESTRUM_SSO_BROWSER_EXE};
};

TEST(SsoBrowserDialogTest, TheWebViewFollowsTheProviderToTheListener)
{
    const ChromiumFlags flags;
    ResetSharedService();
    const std::string redirect = "http://localhost:" + std::to_string(19000 + getpid() % 4000);
    SetSsoRedirectUriForTesting(Utf8ToWide(redirect));
    value settings = value::object();
    settings["ssoRedirectUri"] = value::string(redirect);
    settings["ssoAutoRedirect"] = value::boolean(true);
    settings["ssoClientSecret"] = value::string("kestrum-secret");
    settings["ssoState"] = value::string("a+b=c%d&e;f g");
    settings["ssoCode"] = value::string("&;=+% ");
    SharedService().ChangeSettings(settings);
    SaveServiceSettings();
    SeamRecorder recorder;
    auto view = std::make_shared<BrowserView>();
    view->user = u"chi.le";
    LoginThread(view);
    SetSsoRedirectUriForTesting(u"http://localhost:8888");
    EXPECT_TRUE(recorder.Boxes().empty());
    EXPECT_TRUE(view->browserEnded);
    EXPECT_EQ(view->endCode, kestrum::ui::IDOK);
    ConfigData stored;
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_TRUE(stored.restAPI.ssoEnabled);
    EXPECT_EQ(stored.restAPI.ssoState, u"a+b=c%d&e;f g");
    EXPECT_EQ(stored.restAPI.ssoCode, u"&;=+% ");
    EXPECT_EQ(SharedService().RequestsTo("idp/token").size(), 1u);
}

}  // namespace

namespace {

// The browser program on its own: started with a socket as its input that brings its address,
// as the sign-on starts it.
class BrowserProgram {
public:
    // Its standard output and error go to `output`.
    explicit BrowserProgram(const std::string& address, const std::string& output = "/dev/null")
    {
        int control[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control), 0);
        m_control = control[0];
        std::string program = KESTRUM_SSO_BROWSER_EXE;
        char* argv[] = {program.data(), nullptr};
        const std::string line = address + "\n";
        EXPECT_EQ(::send(control[0], line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, control[1], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        EXPECT_EQ(::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(control[1]);
    }
    ~BrowserProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        CloseControl();
    }

    void Say(const std::string& text) { ::send(m_control, text.data(), text.size(), MSG_NOSIGNAL); }
    void CloseControl()
    {
        if (m_control >= 0)
            ::close(m_control);
        m_control = -1;
    }
    // The exit status once the program has ended; -1 when it still runs after the limit of every
    // wait.
    int ExitStatus()
    {
        const int status = kestrum::test::WaitForExit(m_pid);
        if (status != -1)
            m_pid = -1;
        return status;
    }

private:
    ChromiumFlags m_flags;
    pid_t m_pid = -1;
    int m_control = -1;
};

std::string SomePage()
{
    ResetSharedService();
    return SharedService().BaseUrl() + "/";
}

TEST(SsoBrowserProgram, EndedByTheSignOnItReportsIdOk)
{
    BrowserProgram browser(SomePage());
    browser.Say("en");  // the word may come in pieces
    browser.Say("d\n");
    EXPECT_EQ(browser.ExitStatus(), kestrum::ui::IDOK);
}

// A sign-on leaves the terminal quiet: the engine's settings at start and the page's console
// messages are not printed.
TEST(SsoBrowserProgram, TheEngineKeepsItsSettingsToItself)
{
    const TempFolder folder;
    const std::string output = (folder.path() / "browser-output.txt").string();
    int status = -1;
    {
        // A page of plain text that the service records (the provider's token endpoint refusing a GET).
        BrowserProgram browser(SomePage() + "idp/token", output);
        // Once it has shown its page, the engine has started and said what it would say.
        ASSERT_TRUE(Eventually([] { return !SharedService().Requests().empty(); }))
            << "the browser did not ask for its page";
        browser.Say("end\n");
        status = browser.ExitStatus();
    }
    const std::string printed = ReadText(output);
    // Its status is not looked at: under the sanitizers the engine's own code reports a mismatch
    // of new and delete when a page it has shown goes (EndedByTheSignOnItReportsIdOk checks it).
    EXPECT_NE(status, -1) << "the browser did not end";
    for (const char* noise : {"qt.webenginecontext", "Init Parameters", "GL Type", "js:"})
        EXPECT_EQ(printed.find(noise), std::string::npos) << noise << " in:\n" << printed;
}

// When the program that started it is gone, its input closes and the browser goes too.
TEST(SsoBrowserProgram, EndsWhenItsInputCloses)
{
    BrowserProgram browser(SomePage());
    browser.CloseControl();
    EXPECT_EQ(browser.ExitStatus(), kestrum::ui::IDCANCEL);
}

// The login dialog goes during a sign-on: a browser about to open never opens, and one that is
// open goes and counts as abandoned, not as ended by the sign-on.
TEST(SsoBrowserProgram, ClosedWithItsDialogItNeverOpensOrEndsAsAbandoned)
{
    const ChromiumFlags flags;
    const std::filesystem::path program(KESTRUM_SSO_BROWSER_EXE);
    const std::u16string page = Utf8ToWide(SomePage() + "idp/authorize");  // a page the service records
    {
        SsoBrowserWindow browser(program);
        browser.Close();
        EXPECT_EQ(browser.Run(page), kestrum::ui::IDCANCEL);
        EXPECT_TRUE(SharedService().Requests().empty()) << "a browser opened after its dialog had gone";
    }
    SsoBrowserWindow browser(program);
    std::atomic<int> code{-1};
    std::thread run([&] { code = browser.Run(page); });
    // Open once it has asked for its page.
    EXPECT_TRUE(Eventually([] { return !SharedService().Requests().empty(); }))
        << "the browser did not ask for its page";
    browser.Close();
    kestrum::test::JoinWhenEnded(
        run, [&] { return code != -1; }, "the browser's run after its close");
    EXPECT_EQ(code.load(), kestrum::ui::IDCANCEL);
}

TEST(SsoBrowserProgram, OneThatCannotStartCountsAsClosedByTheUser)
{
    SsoBrowserWindow browser(std::filesystem::path(KESTRUM_SSO_BROWSER_EXE).parent_path() / "no-such-browser");
    EXPECT_EQ(browser.Run(u"http://127.0.0.1:1/"), kestrum::ui::IDCANCEL);
    browser.End();  // nothing runs: nothing happens
}

// A browser that fails on its own with status 1 (its engine could not start) has not been ended
// by the sign-on, whatever that status reads as.
TEST(SsoBrowserProgram, OneThatFailsOnItsOwnCountsAsClosedByTheUser)
{
    SsoBrowserWindow browser("/bin/false");
    EXPECT_EQ(browser.Run(u"http://127.0.0.1:1/"), kestrum::ui::IDCANCEL);
}

// Given a local file in place of the provider's page, the browser shows nothing (a local page
// could read the user's files) and ends at once, as one the user closed.
TEST(SsoBrowserProgram, ALocalFileIsNotShown)
{
    const TempFolder temporary;
    const std::filesystem::path page = temporary.path() / "page.html";
    std::ofstream(page) << "<html><body>a local page</body></html>";
    BrowserProgram browser("file://" + page.string());
    EXPECT_EQ(browser.ExitStatus(), kestrum::ui::IDCANCEL);
}

// A page of the provider cannot lead the browser away from web addresses (here to a page of
// inline data it made itself, which the engine would show): the navigation is refused and the
// page stays, and then asks the service for a word of its own.
TEST(SsoBrowserProgram, APageCannotLeadItElsewhereThanToWebAddresses)
{
    ResetSharedService();
    SharedService().QueueReply(kestrum::test::ScriptedReply{
        "idp/page", 200, "text/html",
        "<html><body><script>"
        "location.href = URL.createObjectURL(new Blob(['<p>elsewhere</p>'], {type: 'text/html'}));"
        "setTimeout(function () { fetch('/idp/still-here'); }, 3000);"
        "</script></body></html>"});
    BrowserProgram browser(SharedService().BaseUrl() + "/idp/page");
    EXPECT_TRUE(Eventually([] { return !SharedService().RequestsTo("idp/still-here").empty(); }))
        << "the page was left";
    browser.Say("end\n");
    EXPECT_NE(browser.ExitStatus(), -1);
}

}  // namespace
