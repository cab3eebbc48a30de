#pragma once
// The program's one top-level window, built from template 102 and run modally by start-up:
// the tab pages, the tray icon with its menu and the notice balloons, the once-per-start
// update check, and the menu commands Dashboard, About and Quit. Closing it hides it into the
// notification area (or minimises it when the desktop has none). Its first display, Logout and
// Refresh run the session flows, which reach the window through MainWindowAccess.
#include "core/ConfigData.h"
#include "credentials/CredentialSync.h"
#include "credentials/MainWindowAccess.h"
#include "credentials/pages/CredentialSyncWorker.h"
#include "credentials/pages/ListCertView.h"
#include "mainwindow/NoticePoller.h"
#include "mainwindow/Settings.h"
#include "mainwindow/SystemTray.h"
#include "platform/ui/Dialog.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CTabCtrlSSL;
class PendingVersionFetch;
class CToolTipRessourceButton;
class QPushButton;

class CKestrumManagerDlg : public kestrum::ui::CDialog, public MainWindowAccess, public CredentialSyncOwner {
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kTabsId = 1000;
    static constexpr int kLogoutId = 1004;
    static constexpr int kFooterId = 1062;
    static constexpr int kRefreshId = 1046;
    static constexpr int kDashboardCommand = 2006;
    static constexpr int kAboutCommand = 2005;
    static constexpr int kQuitCommand = 2008;
    static constexpr uintptr_t kTimer = 1224;

    // `restartApplication` relaunches the program (the language page uses it).
    explicit CKestrumManagerDlg(const std::function<bool()>& restartApplication = {});
    ~CKestrumManagerDlg() override;

    // Sets timer 1224 to one second into m_timerId (0, logged, when it could not be set).
    void RestartTimer() override;

    uintptr_t m_timerId = 0;
    ConfigData m_config;
    bool m_firstShowDone = false;

    CSystemTray m_tray;
    CListCertView m_certPage;
    CSettings m_settingsPage;

    CTabCtrlSSL* Tabs() const;
    CToolTipRessourceButton* LogoutButton() const;

    void OnDashboard();
    void OnAbout();
    void OnQuit();
    void OnLogout();
    void OnRefresh();

    // What the session flows use (GUI thread).
    ConfigData& Config() override { return m_config; }
    void EndDialog(int code) override;  // any thread
    void StartCredentialSync() override;
    bool FirstShowDone() const override { return m_firstShowDone; }
    void SetFirstShowDone() override { m_firstShowDone = true; }
    void RemoveTrayIcon() override;
    void AddTrayIcon() override;
    int RunLoginDialog() override;
    void SetWindowTitle(const std::u16string& title) override;
    void KillNoticeTimer() override;
    void DestroyWindowAndQuit() override;
    bool RestartApplication() override;
    void ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style) override;

    // What the synchronisation worker uses (any thread; the work is done on the GUI thread).
    ConfigData SettingsCopy() override;
    void StoreSettings(const ConfigData& settings) override;
    void FillCertList() override;
    // Looks for a newer version off the GUI thread when the machine configuration names a download
    // folder; an accepted offer ends the window with 2 and the program with it (the modal windows
    // still up end too). The window's end does not wait for the check.
    void CheckForUpdate();

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    void OnInitMenuPopup(QMenu* popup) override;
    void OnClose() override;
    void OnTimer(uintptr_t id) override;
    void OnShowWindow(bool show) override;

private:
    void TitleMenuBar();
    // The enable state of Dashboard in a menu about to open (the menu bar's or the tray's).
    void UpdateDashboardCommand(QMenu* menu);

    QIcon m_icon;
    QPixmap m_logoutPicture;
    QFont m_boldFont;
    QFont m_regularFont;
    std::function<bool()> m_restartApplication;
    std::unique_ptr<NoticePoller> m_notices;  // after m_tray: its passes end before the tray goes
    std::unique_ptr<PendingVersionFetch> m_updateCheck;
    // The synchronisation worker; the window waits for it before its members go.
    CredentialSyncWorker m_syncWorker;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// The footer's fixed text.
extern const char16_t kMainWindowFooterText[];
