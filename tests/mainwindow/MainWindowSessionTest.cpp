// The main window against the local signing service (offscreen): its first display with a
// stored sign-in synchronises the credentials into the settings file and the credential page;
// hiding it into the tray and bringing it back does not display it for the first time again;
// ending the program does not wait for the service.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "credentials/RemoteKeyProvider.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "mainwindow/SystemTray.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/TabPageSSL.h"

#include <QDialog>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A stored sign-in must not ask again; a login dialog here would wait for a user forever.
class WindowWithoutLoginDialog : public CKestrumManagerDlg {
public:
    int loginAsked = 0;
    int RunLoginDialog() override
    {
        ++loginAsked;
        return kestrum::ui::IDCANCEL;
    }
};

class MainWindowSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.AnswerAlways(IDOK);  // of every box
        ResetLangTextCacheForTesting();
        ResetProviderProbeForTesting();
        installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    }
    void TearDown() override
    {
        ResetLangTextCacheForTesting();
        ResetProviderProbeForTesting();
        kestrum::ui::ResetQuitForTesting();
    }

    // A sign-in made a moment ago, saved as the login dialog leaves it.
    void SaveFreshSignIn()
    {
        ASSERT_TRUE(::SaveFreshSignIn(service));
        service.ClearRequests();
    }

    TestInstallation installation;
    kestrum::test::LocalService service;
    MessageBoxRecorder boxes;
};

TEST_F(MainWindowSessionTest, FirstDisplayWithAStoredSignInFillsTheCredentialPage)
{
    SaveFreshSignIn();

    WindowWithoutLoginDialog dialog;
    kestrum::ui::SetMainWnd(&dialog);
    int rows = -1;
    bool firstShowDone = false;
    int tabs = 0;
    const kestrum::test::WaitDeadline deadline;
    // Checked from the window's own modal loop, which also serves the worker's calls.
    std::function<void()> check = [&] {
        QTreeWidget* list = dialog.m_certPage.CertList();
        const int count = list ? list->topLevelItemCount() : -1;
        if (count < 2 && !deadline.Passed()) {
            QTimer::singleShot(20, check);
            return;
        }
        rows = count;
        firstShowDone = dialog.m_firstShowDone;
        tabs = dialog.Tabs()->GetItemCount();
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    };
    QTimer::singleShot(20, check);
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);

    EXPECT_EQ(dialog.loginAsked, 0);
    EXPECT_TRUE(firstShowDone);
    EXPECT_EQ(tabs, 2);  // the credential list, then the settings
    EXPECT_EQ(rows, 2) << installation.LogText();
    EXPECT_FALSE(service.RequestsTo("credentials/list").empty());
    ConfigData saved;
    ASSERT_TRUE(saved.LoadFromFile());
    ASSERT_EQ(saved.certStorage.size(), 2u);
    EXPECT_EQ(saved.certStorage[0].agreementUUID, u"cred-an-signing-01");
    EXPECT_EQ(saved.certStorage[1].agreementUUID, u"cred-an-company-02");
    EXPECT_EQ(dialog.m_config.certStorage.size(), 2u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The fonts are set only where the tray icon was made: offscreen there is no tray, and the
// window, its tabs, footer and logout button keep the template's 8-point font.
TEST_F(MainWindowSessionTest, WithoutATrayTheWindowKeepsTheFontOfItsTemplate)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    SaveFreshSignIn();
    WindowWithoutLoginDialog dialog;
    kestrum::ui::SetMainWnd(&dialog);
    std::vector<std::pair<const char*, QFont>> fonts;
    QTimer::singleShot(0, [&] {
        fonts = {{"window", dialog.Window()->font()},
                 {"tabs", dialog.GetDlgItem(CKestrumManagerDlg::kTabsId)->font()},
                 {"footer", dialog.GetDlgItem(CKestrumManagerDlg::kFooterId)->font()},
                 {"logout", dialog.GetDlgItem(CKestrumManagerDlg::kLogoutId)->font()}};
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);

    const QFont templateFont = kestrum::ui::MakePointFont(8, 400, nullptr, QStringLiteral("MS Shell Dlg"));
    ASSERT_EQ(fonts.size(), 4u);
    for (const auto& [what, font] : fonts) {
        EXPECT_EQ(font.pixelSize(), templateFont.pixelSize()) << what;
        EXPECT_EQ(font.weight(), QFont::Normal) << what;
    }
}

TEST_F(MainWindowSessionTest, HidingIntoTheTrayAndBackLeavesTheFirstDisplayAlone)
{
    SaveFreshSignIn();

    CKestrumManagerDlg dialog;  // the real window: its own display handler and session check
    kestrum::ui::SetMainWnd(&dialog);
    struct Seen {
        std::u16string titleBefore, titleAfter, ownerAfter;
        bool hidden = false, visibleAgain = false;
        size_t listCallsBefore = 0, listCallsAfter = 0;
    } seen;
    bool timedOut = false;
    const kestrum::test::WaitDeadline deadline;
    std::function<void()> hideAndRestore = [&] {
        // After the first display and its synchronisation.
        QTreeWidget* list = dialog.m_certPage.CertList();
        if (!dialog.m_firstShowDone || list == nullptr || list->topLevelItemCount() < 2) {
            if (!deadline.Passed()) {
                QTimer::singleShot(20, hideAndRestore);
            } else {
                timedOut = true;
                kestrum::ui::PostQuitMessage(0);  // also ends a login dialog that should not be there
            }
            return;
        }
        seen.titleBefore = dialog.GetWindowText();
        seen.listCallsBefore = service.RequestsTo("credentials/list").size();
        // Meanwhile the settings file changes: a display that reloads it would show the new name.
        ConfigData changed;
        changed.LoadFromFile();
        changed.restAPI.owner_fullname = u"Someone Else";
        changed.Save();

        CSystemTray::HideWindowToTray(dialog.Window(), /*trayUsable=*/true);
        seen.hidden = !dialog.Window()->isVisible();
        dialog.OnCommand(CKestrumManagerDlg::kDashboardCommand);  // Dashboard from the tray menu
        kestrum::test::ProcessEventsFor(50);
        seen.visibleAgain = dialog.Window()->isVisible();
        seen.titleAfter = dialog.GetWindowText();
        seen.ownerAfter = dialog.m_config.restAPI.owner_fullname;
        seen.listCallsAfter = service.RequestsTo("credentials/list").size();
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    };
    QTimer::singleShot(20, hideAndRestore);
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);

    ASSERT_FALSE(timedOut) << installation.LogText();
    EXPECT_TRUE(seen.hidden);
    EXPECT_TRUE(seen.visibleAgain);
    EXPECT_EQ(seen.titleAfter, seen.titleBefore);
    EXPECT_NE(seen.ownerAfter, u"Someone Else");  // the settings were not reloaded
    EXPECT_EQ(seen.listCallsAfter, seen.listCallsBefore);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The tray menu's Exit while the first display's synchronisation waits for the service: the
// window goes at once, while the service still holds the list reply, and the run it cut short
// shows nothing and writes nothing.
TEST_F(MainWindowSessionTest, ExitWhileTheListIsOnItsWayEndsWithoutWaitingForIt)
{
    SaveFreshSignIn();
    const std::optional<std::string> settingsBefore = installation.ReadSettingsJson();
    kestrum::test::ScriptedReply held;
    held.operation = "credentials/list";
    held.status = std::nullopt;  // the real list, once let go
    held.hold = true;
    service.QueueReply(held);
    const kestrum::test::HeldReplyGuard guard(service);
    boxes.AnswerAlways(IDYES);  // to the Exit confirmation

    auto dialog = std::make_unique<CKestrumManagerDlg>();
    kestrum::ui::SetMainWnd(dialog.get());
    bool timedOut = false;
    const kestrum::test::WaitDeadline deadline;
    std::function<void()> exitOnceListed = [&] {
        if (service.RequestsTo("credentials/list").empty()) {
            if (!deadline.Passed()) {
                QTimer::singleShot(20, exitOnceListed);
            } else {
                timedOut = true;
                kestrum::ui::PostQuitMessage(0);
            }
            return;
        }
        dialog->OnCommand(CKestrumManagerDlg::kQuitCommand);  // Exit in the tray menu
    };
    QTimer::singleShot(20, exitOnceListed);
    dialog->DoModal();
    kestrum::ui::SetMainWnd(nullptr);
    dialog.reset();

    ASSERT_FALSE(timedOut) << installation.LogText();
    EXPECT_FALSE(guard.Released());  // the window went before the reply could come
    EXPECT_TRUE(installation.ReadSettingsJson() == settingsBefore) << "the settings were written";
    ASSERT_EQ(boxes.Boxes().size(), 1u);  // the Exit confirmation, nothing from the run
    EXPECT_EQ(boxes.Boxes()[0].text, GetLangText(kLangEnglish, kAskQuit));
}

// A language change in the first display's login dialog relaunches the program: the window is
// destroyed and the quit posted before the new instance is started; a relaunch that cannot
// start is told in a plain box once the window is gone.
class WindowWhoseLoginChangesTheLanguage : public CKestrumManagerDlg {
public:
    using CKestrumManagerDlg::CKestrumManagerDlg;
    std::vector<std::u16string> plainTexts;
    int RunLoginDialog() override { return 4; }
    void ShowPlainMessage(const std::u16string& text, const std::u16string&, unsigned) override
    {
        plainTexts.push_back(text);
    }
};

TEST_F(MainWindowSessionTest, ALanguageChangeAtSignInQuitsBeforeTheRelaunch)
{
    bool quitPosted = false, windowGone = false;
    WindowWhoseLoginChangesTheLanguage* window = nullptr;
    WindowWhoseLoginChangesTheLanguage dialog([&] {
        quitPosted = kestrum::ui::IsQuitPosted();
        windowGone = window->Window() == nullptr;
        return false;
    });
    window = &dialog;
    kestrum::ui::SetMainWnd(&dialog);
    const int result = dialog.DoModal();  // settings without a sign-in: the login dialog comes first
    kestrum::ui::SetMainWnd(nullptr);

    EXPECT_EQ(result, -1);  // ended by the quit
    EXPECT_TRUE(quitPosted);
    EXPECT_TRUE(windowGone);
    EXPECT_EQ(dialog.plainTexts, std::vector<std::u16string>{GetLangText(kLangEnglish, kErrorRestartFailed)});
}

}  // namespace
