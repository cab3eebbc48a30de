#include "mainwindow/UpdateCheck.h"

#include "ResidentMemory.h"
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/ModulePath.h"
#include "core/TextKeys.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "tests/support/env/ProxyVariables.h"
#include "tests/support/hostile/MalformedReplies.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/process/StandInReport.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/CPPMessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kestrum::test::Eventually;
using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;

// A server of the version file that answers every request with one fixed reply.
LoopbackHttpServer::Handler Answer(int status, const std::string& body)
{
    return [status, body](const RawRequest&) { return LoopbackHttpServer::Response(status, "text/plain", body); };
}

// A server that takes every request and never answers.
LoopbackHttpServer::Handler NoAnswer()
{
    return [](const RawRequest&) { return LoopbackHttpServer::Silence(); };
}

TEST(UpdateCheckTest, TheVersionFileIsFetchedFromTheDownloadFolder)
{
    LoopbackHttpServer server(Answer(200, "2.0.22.100"));
    const std::string url = VersionFileAddress(server.BaseUrl() + "/kestrum/");
    EXPECT_EQ(url, server.BaseUrl() + "/kestrum//quorrinca_kestrum_v2_mgr.ini");
    EXPECT_EQ(FetchVersionFile(url, kestrum::test::kWaitLimit), "2.0.22.100");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /kestrum//quorrinca_kestrum_v2_mgr.ini HTTP/1.1");
}

TEST(UpdateCheckTest, OnlyTheFirst4096BytesAreTaken)
{
    LoopbackHttpServer server(Answer(200, "2.0.22.100" + std::string(100000, ' ')));
    const auto text = FetchVersionFile(server.BaseUrl() + "/v.ini", kestrum::test::kWaitLimit);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 4096u);
    EXPECT_FALSE(IsUpdateOffered("2.0.21.1210", *text));  // the blanks make it malformed
}

// A version file that never ends: its first 4096 bytes are taken and the transfer ends with the
// read, so the rest is never received.
TEST(UpdateCheckTest, AnEndlessVersionFileEndsWithItsFirst4096Bytes)
{
    LoopbackHttpServer flood([](const RawRequest&) {
        return LoopbackHttpServer::Endless("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
    });
    const ResidentPeak memory;
    const auto text = FetchVersionFile(flood.BaseUrl() + "/v.ini", kestrum::test::kWaitLimit);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 4096u);
    Eventually([&] { return flood.ClosedByClient() != 0; });
    EXPECT_EQ(flood.ClosedByClient(), 1);
    EXPECT_LT(flood.EndlessBytesSent(), std::uint64_t{256} << 20);
    EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{128} << 20));
}

// Replies the HTTP library refuses as it reads them are no version file: the check ends at once,
// with the memory as it was.
TEST(UpdateCheckTest, AMalformedReplyIsNoVersionFile)
{
    constexpr auto kTimeOut = 10s;
    for (const auto& [name, reply] : kestrum::test::MalformedReplies("text/plain")) {
        LoopbackHttpServer server([&reply = reply](const RawRequest&) { return reply; });
        const ResidentPeak memory;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FetchVersionFile(server.BaseUrl() + "/v.ini", kTimeOut)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeOut + kestrum::test::kTimeOutSlack) << name;
        EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{64} << 20)) << name;
    }
}

// A redirect is not the version file and is not followed.
TEST(UpdateCheckTest, ARedirectIsNotFollowed)
{
    LoopbackHttpServer elsewhere(Answer(200, "2.0.99.0"));
    for (const int status : {301, 302, 303, 307, 308}) {
        LoopbackHttpServer redirect([&](const RawRequest&) {
            return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + elsewhere.BaseUrl()
                   + "/v.ini\r\nContent-Length: 0\r\n\r\n";
        });
        EXPECT_FALSE(FetchVersionFile(redirect.BaseUrl() + "/v.ini", kestrum::test::kWaitLimit)) << status;
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(UpdateCheckTest, FailuresGiveNoVersion)
{
    LoopbackHttpServer missing(Answer(404, "2.0.99.0"));
    EXPECT_FALSE(FetchVersionFile(missing.BaseUrl() + "/v.ini", kestrum::test::kWaitLimit));
    LoopbackHttpServer silent(NoAnswer());
    const std::string url = silent.BaseUrl() + "/v.ini";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FetchVersionFile(url, 500ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              500ms + kestrum::test::kTimeOutSlack);  // the time-out ends the wait
    EXPECT_FALSE(FetchVersionFile("file:///etc/passwd", 1s));
}

// A version file that comes one byte a second is never silent for long, yet the check ends at
// its time-out, counted from its start (were it not kept, long after the time-out and its slack).
TEST(UpdateCheckTest, AVersionFileThatTricklesEndsAtTheTimeOut)
{
    LoopbackHttpServer trickle([](const RawRequest&) { return LoopbackHttpServer::Trickle("text/plain", 60); });
    const std::string url = trickle.BaseUrl() + "/v.ini";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FetchVersionFile(url, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s + kestrum::test::kTimeOutSlack);
}

TEST(UpdateCheckTest, WhichVersionsAreOffered)
{
    struct Case {
        const char* remote;
        bool offered;
    } cases[] = {
        {"2.0.22.100", true},      {"2.0.21.1210", false},
        {"2.0.22.100\r\n", false}, {"3.1.1.1", false},
        {"2.0.22", true},          {"10.0.1.1.5", false},
        {"2.0.20.9999", false},    {".0.99", false},
        {"2.0.21.1211", true},     {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUpdateOffered("2.0.21.1210", c.remote), c.offered) << c.remote;
}

TEST(UpdateCheckTest, TheDownloadFolderComesFromTheMachineConfiguration)
{
    TestInstallation installation;
    EXPECT_EQ(UpdateDownloadPage(), std::nullopt);  // no key: no check
    installation.SetMachineValue("UpdateUrl", "");
    EXPECT_EQ(UpdateDownloadPage(), std::nullopt);
    installation.SetMachineValue("UpdateUrl", "https://downloads.example.com/kestrum/");
    EXPECT_EQ(UpdateDownloadPage(), "https://downloads.example.com/kestrum/");
}

TEST(UpdateCheckTest, APendingFetchHandsOverItsVersion)
{
    LoopbackHttpServer server(Answer(200, "2.0.22.100"));
    std::promise<std::optional<std::string>> result;
    PendingVersionFetch fetch(server.BaseUrl() + "/v.ini",
                              [&](std::optional<std::string> remote) { result.set_value(remote); });
    auto future = result.get_future();
    ASSERT_TRUE(Eventually([&] { return future.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(future.get(), "2.0.22.100");
}

// The window's end cancels a check that still waits for the server instead of waiting out the
// check's time-out.
TEST(UpdateCheckTest, TheMainWindowEndsWithoutWaitingForAPendingCheck)
{
    TestInstallation installation;
    LoopbackHttpServer silent(NoAnswer());
    installation.SetMachineValue("UpdateUrl", silent.BaseUrl() + "/kestrum/");
    // The check waits as long as the server holds its silence: a window that waited for it would
    // end long after what a loaded machine adds to "at once".
    SetUpdateCheckTimeoutForTesting(kestrum::test::kWaitLimit);
    auto window = std::make_unique<CKestrumManagerDlg>();
    window->CheckForUpdate();
    SetUpdateCheckTimeoutForTesting(std::nullopt);
    ASSERT_TRUE(Eventually([&] { return !silent.Requests().empty(); }));
    EXPECT_EQ(silent.Requests()[0].RequestLine(), "GET /kestrum//quorrinca_kestrum_v2_mgr.ini HTTP/1.1");

    const auto start = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kestrum::test::kTimeOutSlack);
}

class OfferUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.AnswerAlways(IDYES);
        ResetLangTextCacheForTesting();
    }
    void TearDown() override { ResetLangTextCacheForTesting(); }
    TestInstallation installation;
    MessageBoxRecorder boxes;
};

TEST_F(OfferUpdateTest, ANewerVersionIsOfferedAndYesStartsTheUpdater)
{
    int started = 0;
    EXPECT_TRUE(OfferUpdate("2.0.21.1210", std::string("2.0.22.100"), 1033, [&] { ++started; }));
    EXPECT_EQ(started, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, GetLangText(1033, kAskUpdate));
    EXPECT_EQ(boxes.Boxes()[0].caption, GetLangText(1033, kCaptionConfirm));
    EXPECT_EQ(boxes.Boxes()[0].style & 0xFFu, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(boxes.Boxes()[0].text.empty());
}

TEST_F(OfferUpdateTest, NoOrNothingNewerKeepsTheProgramRunning)
{
    int started = 0;
    boxes.AnswerAlways(IDNO);
    EXPECT_FALSE(OfferUpdate("2.0.21.1210", std::string("2.0.22.100"), 1066, [&] { ++started; }));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(OfferUpdate("2.0.21.1210", std::string("2.0.21.1210"), 1066, [&] { ++started; }));
    EXPECT_FALSE(OfferUpdate("2.0.21.1210", std::nullopt, 1066, [&] { ++started; }));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(started, 0);
}

// Only the user's Yes starts the updater: a box that ended otherwise (a posted quit ends it at
// once with -1, a box that could not be made gives Cancel) is no Yes. Once a quit is posted
// nothing is offered at all.
TEST_F(OfferUpdateTest, OnlyTheUsersYesStartsTheUpdater)
{
    const struct {
        int answer;
        bool started;
    } cases[] = {{IDYES, true}, {IDNO, false}, {-1, false}, {IDCANCEL, false}, {IDOK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        int started = 0;
        boxes.AnswerAlways(c.answer);
        EXPECT_EQ(OfferUpdate("2.0.21.1210", std::string("2.0.22.100"), 1033, [&] { ++started; }), c.started);
        EXPECT_EQ(started, c.started ? 1 : 0);
    }
    EXPECT_EQ(boxes.Boxes().size(), std::size(cases));

    kestrum::ui::PostQuitMessage(0);
    int started = 0;
    boxes.AnswerAlways(IDYES);
    EXPECT_FALSE(OfferUpdate("2.0.21.1210", std::string("2.0.22.100"), 1033, [&] { ++started; }));
    kestrum::ui::ResetQuitForTesting();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(boxes.Boxes().size(), std::size(cases));
}

TEST(StartUpdaterTest, TheUpdaterGetsTheLanguageInTheProgramFolderWithoutAShell)
{
    TestInstallation installation;
    const fs::path folder = installation.DataFolder() / "program folder";
    fs::create_directories(folder);
    const fs::path updater = folder / "quorrinca_kestrum_processupdate.exe";
    const fs::path out = folder / "out.txt";
    {
        std::ofstream script(updater);
        script << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > out.tmp && mv out.tmp out.txt\n";
    }
    fs::permissions(updater, fs::perms::owner_all);
    EXPECT_TRUE(StartUpdater(updater, {"1033; touch pwned"}, folder));
    Eventually([&] { return fs::exists(out); });
    std::string line;
    std::getline(std::ifstream(out), line);
    EXPECT_EQ(line, "1|1033; touch pwned|" + folder.string());
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    EXPECT_FALSE(StartUpdater("relative/updater", {}, folder));
    EXPECT_FALSE(StartUpdater(folder / "missing.exe", {}, folder));
}

// The updater inherits nothing of the program but its standard input and outputs: not the
// HTTP library's sockets, nor any other descriptor left open on exec.
TEST(StartUpdaterTest, TheUpdaterInheritsOnlyItsStandardInputAndOutputs)
{
    TestInstallation installation;
    const fs::path folder = installation.DataFolder() / "program folder";
    fs::create_directories(folder);
    const fs::path updater = folder / "quorrinca_kestrum_processupdate.exe";
    fs::copy_file(KESTRUM_PROGRAM_STANDIN_EXE, updater);
    const fs::path report = folder / "report";
    const int inheritable = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(inheritable, 3);
    bool started = false;
    {
        ScopedEnvironment standIn;
        standIn.Set("KESTRUM_STANDIN_MODE", "report").Set("KESTRUM_STANDIN_REPORT", report.string());
        started = StartUpdater(updater, {"1033"}, folder);
    }
    ::close(inheritable);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForReportedDescriptors(report), "0,1,2");
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The real main window with its offer arriving from a version file server while the login
// dialog of its first display is up. The updater started is the recording stand-in beside the
// test program (RecordingUpdater.sh).
class UpdateOfferWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.AnswerAlways(IDYES);
        ResetLangTextCacheForTesting();
        ASSERT_TRUE(fs::exists(GetModuleDirectory() / kUpdaterFileName));
        ConfigData settings;
        settings.langId = kLangVietnamese;
        settings.cache.requireLogin = true;  // the first display opens the login dialog
        ASSERT_TRUE(settings.Save());
        installation.SetMachineValue("UpdateUrl", server.BaseUrl() + "/kestrum/");
    }
    void TearDown() override
    {
        kestrum::ui::ResetQuitForTesting();
        ResetLangTextCacheForTesting();
    }

    // The starts of the updater: each started one has ended (this test starts no other child).
    std::vector<std::string> UpdaterStarts()
    {
        while (::waitpid(-1, nullptr, 0) > 0) {
        }
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    int RunCheckOverTheLoginDialog();

    static QDialog* LoginDialog()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == QStringLiteral("dialog_130"))
                return qobject_cast<QDialog*>(window);
        return nullptr;
    }

    TestInstallation installation;
    LoopbackHttpServer server{Answer(200, "2.0.99.1")};
    const fs::path record = installation.Root() / "updater-starts.txt";
    const ScopedEnv recordFile{"KESTRUM_TEST_UPDATER_RECORD", record.string()};
    MessageBoxRecorder boxes;
};

// Runs the main window and starts the update check once the login dialog of its first display is
// up; the window's end code, or -1 when the run went on for a minute (it went on after the Yes).
int UpdateOfferWindowTest::RunCheckOverTheLoginDialog()
{
    CKestrumManagerDlg dialog;
    kestrum::ui::SetMainWnd(&dialog);
    bool checking = false, timedOut = false;
    const kestrum::test::WaitDeadline deadline;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (deadline.Passed()) {
            timedOut = true;  // the run went on after the Yes
            driver.stop();
            kestrum::ui::PostQuitMessage(0);
        } else if (!checking && LoginDialog() != nullptr) {
            checking = true;
            dialog.CheckForUpdate();  // its reply arrives while the login dialog is up
        }
    });
    driver.start(20);
    const int result = dialog.DoModal();
    driver.stop();
    kestrum::ui::SetMainWnd(nullptr);
    return timedOut ? -1 : result;
}

// Yes ends the program: the main window with 2 and the login dialog over it with it, and the
// updater is started once, with the language, in the program's folder.
TEST_F(UpdateOfferWindowTest, YesOverTheLoginDialogEndsTheProgramAndStartsTheUpdaterOnce)
{
    EXPECT_EQ(RunCheckOverTheLoginDialog(), 2) << "-1: the login dialog stayed up after the Yes";
    EXPECT_EQ(boxes.Texts(), std::vector<std::u16string>{GetLangText(kLangVietnamese, kAskUpdate)});
    EXPECT_EQ(UpdaterStarts(), std::vector<std::string>{"1066|" + GetModuleDirectory().string()});
}

// Behind a proxy: the download host cannot be reached but through the proxy that the user's
// settings name (either variable), which gets the version file's address whole and the check's
// agent name; its reply is offered as the download host's would be.
TEST_F(UpdateOfferWindowTest, TheVersionFileComesThroughTheSystemsProxy)
{
    const std::string unreachable = "http://kestrum-downloads.invalid/kestrum/";
    installation.SetMachineValue("UpdateUrl", unreachable);
    for (const char* variable : {"https_proxy", "http_proxy"}) {
        SCOPED_TRACE(variable);
        const ProxyVariables proxy({{variable, server.BaseUrl()}});
        const std::size_t before = server.Requests().size();
        boxes.Clear();
        fs::remove(record);
        kestrum::ui::ResetQuitForTesting();  // the run before ended the program

        EXPECT_EQ(RunCheckOverTheLoginDialog(), 2);
        const std::vector<RawRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().RequestLine(), "GET " + unreachable + "/quorrinca_kestrum_v2_mgr.ini HTTP/1.1");
        EXPECT_EQ(requests.back().HeaderValues("User-Agent"), std::vector<std::string>{"AutoUpdateAgent"})
            << requests.back().head;
        EXPECT_EQ(boxes.Texts(), std::vector<std::u16string>{GetLangText(kLangVietnamese, kAskUpdate)});
        EXPECT_EQ(UpdaterStarts(), std::vector<std::string>{"1066|" + GetModuleDirectory().string()});
    }
}

// The login dialog's language change relaunches the program: the quit is posted, and a version
// reply that lands after that, before the new instance starts, offers nothing and starts
// nothing. The program's own box answers during a quit at once, without being shown.
TEST_F(UpdateOfferWindowTest, AnOfferDuringTheRelaunchStartsNothing)
{
    InstallMessageBoxPresenter({});
    InstallCPPMessageBoxPresenter();
    server.HoldReplies();
    int restarts = 0;
    bool replied = false;
    CKestrumManagerDlg dialog([&] {
        // The reply, let go once the quit is posted, lands before the new instance would start
        // (a loaded machine may take longer than the relaunch's own wait of a second).
        replied = kestrum::test::EventuallyProcessingEvents([&] { return server.Answered() > 0; });
        ++restarts;
        return true;
    });
    kestrum::ui::SetMainWnd(&dialog);
    enum {
        Login,
        Asked,
        Relaunching,
        Released
    } stage = Login;
    bool timedOut = false;
    const kestrum::test::WaitDeadline deadline;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (deadline.Passed()) {
            timedOut = true;
            driver.stop();
            kestrum::ui::PostQuitMessage(0);
            return;
        }
        switch (stage) {
        case Login:
            if (LoginDialog() == nullptr)
                return;
            dialog.CheckForUpdate();
            stage = Asked;
            return;
        case Asked:
            // The version file has been asked for; the user changes the language.
            if (server.Requests().empty())
                return;
            if (auto* login = dynamic_cast<kestrum::ui::CDialog*>(kestrum::ui::CWnd::FromWidget(LoginDialog())))
                login->EndDialog(4);
            stage = Relaunching;
            return;
        case Relaunching:
            if (!kestrum::ui::IsQuitPosted())
                return;
            server.ReleaseReplies();  // the reply lands during the relaunch's wait
            stage = Released;
            return;
        case Released: return;
        }
    });
    driver.start(20);
    dialog.DoModal();
    // A reply that came in after the wait reaches the window still.
    kestrum::test::EventuallyProcessingEvents([&] { return server.Answered() != 0; });
    kestrum::test::ProcessEventsFor(200);
    driver.stop();
    kestrum::ui::SetMainWnd(nullptr);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(replied) << "the version reply came after the relaunch";
    EXPECT_EQ(server.Answered(), 1);
    EXPECT_EQ(UpdaterStarts(), std::vector<std::string>{});
}

}  // namespace
