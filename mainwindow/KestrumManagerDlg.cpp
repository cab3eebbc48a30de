#include "mainwindow/KestrumManagerDlg.h"

#include "core/AppMessageBox.h"
#include "core/DataFolder.h"
#include "core/LangText.h"
#include "core/ModulePath.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "credentials/Logout.h"
#include "credentials/SessionCheck.h"
#include "mainwindow/AboutDlg.h"
#include "mainwindow/ListFiles.h"
#include "mainwindow/UpdateCheck.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramStartCheck.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiThread.h"
#include "signin/CLogin.h"
#include "widgets/IgnoreEscapeKey.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/TabPageSSL.h"
#include "widgets/ToolTipButton.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using kestrum::ui::ControlTemplate;

const char16_t kMainWindowFooterText[] = u"Quorrin-CA Cloud v2.0";

namespace {

QString Text(const ConfigData& config, std::u16string_view key)
{
    return QString::fromStdU16String(GetLangText(config.langId, key));
}

}  // namespace

CKestrumManagerDlg::CKestrumManagerDlg(const std::function<bool()>& restartApplication)
    : CDialog(kTemplateId), m_settingsPage(restartApplication), m_icon(kestrum::ui::LoadIconResource(128)),
      m_restartApplication(restartApplication)
{
    SetControlFactory(kTabsId, [](const ControlTemplate& c, QWidget* parent) -> QWidget* {
        return new CTabCtrlSSL(kestrum::ui::TabStyleFromTemplate(c), parent);
    });
    SetControlFactory(kLogoutId, CToolTipRessourceButton::Create);
    MapCommand(kQuitCommand, [this] { OnQuit(); });
    MapCommand(kDashboardCommand, [this] { OnDashboard(); });
    MapCommand(kAboutCommand, [this] { OnAbout(); });
    MapCommand(kLogoutId, [this] { OnLogout(); });
    MapCommand(kRefreshId, [this] { OnRefresh(); });
}

CKestrumManagerDlg::~CKestrumManagerDlg()
{
    m_alive->store(false);
    m_syncWorker.Stop();
    m_updateCheck.reset();  // cancels a check still waiting for the server
    m_notices.reset();
}

CTabCtrlSSL* CKestrumManagerDlg::Tabs() const
{
    return static_cast<CTabCtrlSSL*>(GetDlgItem(kTabsId));
}

CToolTipRessourceButton* CKestrumManagerDlg::LogoutButton() const
{
    return static_cast<CToolTipRessourceButton*>(GetDlgItem(kLogoutId));
}

bool CKestrumManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_firstShowDone = false;
    m_config.LoadFromFile();  // a failed load keeps the defaults

    // The window's system menu has no room for our items on Linux window managers: the menu
    // bar's About stays the way to the About box.
    TitleMenuBar();
    Window()->setWindowIcon(m_icon);

    if (auto picture = kestrum::ui::LoadBitmapResource(1004)) {
        m_logoutPicture = *picture;
        LogoutButton()->SetBitmap(m_logoutPicture);
    }
    const QString logoutTip = Text(m_config, kTipSignOut);
    LogoutButton()->SetToolTipText(&logoutTip, true);

    SetWindowText(QStringLiteral("%1 | %2")
                      .arg(Text(m_config, kTextProductName), QString::fromStdU16String(m_config.restAPI.owner_fullname))
                      .toStdU16String());
    SetDlgItemText(kFooterId, kMainWindowFooterText);
    SetDlgItemText(kRefreshId, GetLangText(m_config.langId, kButtonRefresh));
    ShowDlgItem(kRefreshId, false);

    // The credential list is page 0 of the tabs; the settings tree is page 1.
    if (m_certPage.Create(this))
        Tabs()->AddPage(GetLangText(m_config.langId, kTabCertificates).c_str(), 0, &m_certPage);
    if (m_settingsPage.Create(this))
        Tabs()->AddPage(GetLangText(m_config.langId, kTabSettings).c_str(), 1, &m_settingsPage);

    // Notices that arrived while the program was not running are never shown; of the log files
    // the newest 20 stay.
    const std::filesystem::path dataFolder = ResolveDataFolder();
    PurgeNoticeFiles(dataFolder / "Notices");
    PruneLogFiles(dataFolder, 20);

    RestartTimer();

    // The default item, the update check and the fonts belong to a window with a tray icon;
    // without one the window keeps its template's font.
    if (m_tray.Create(m_icon, [this](int command) { OnCommand(command); })) {
        m_tray.SetDefaultMenuItem(kDashboardCommand);
        if (QMenu* menu = m_tray.Menu())
            QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { UpdateDashboardCommand(menu); });
        CheckForUpdate();
        m_boldFont = kestrum::ui::MakePointFont(10, 700, Window());
        m_regularFont = kestrum::ui::MakePointFont(10, 400, Window());
        SetItemFont(kTabsId, m_boldFont);
        SetItemFont(kFooterId, m_regularFont);
        SetItemFont(kLogoutId, m_regularFont);
        Window()->setFont(m_regularFont);
    }
    m_notices = std::make_unique<NoticePoller>(dataFolder / "Notices", [this](const std::u16string& text) {
        m_tray.ShowBalloon(QString::fromStdU16String(text));
    });
    return true;
}

void CKestrumManagerDlg::TitleMenuBar()
{
    QMenuBar* bar = MenuBar();
    if (bar == nullptr || bar->actions().isEmpty())
        return;
    const QString title = Text(m_config, kMenuTitle);
    bar->actions().first()->setText(title.isEmpty() ? QStringLiteral("Menu") : title);
}

void CKestrumManagerDlg::OnInitMenuPopup(QMenu* popup)
{
    TitleMenuBar();
    kestrum::ui::SetMenuItemText(MenuBar(), kDashboardCommand, Text(m_config, kMenuDashboard));
    kestrum::ui::SetMenuItemText(MenuBar(), kAboutCommand, Text(m_config, kMenuAbout));
    kestrum::ui::SetMenuItemText(MenuBar(), kQuitCommand, Text(m_config, kMenuQuit));
    UpdateDashboardCommand(popup);
}

void CKestrumManagerDlg::UpdateDashboardCommand(QMenu* menu)
{
    // Dashboard is offered only while the window is hidden into the tray.
    QWidget* window = Window();
    if (QAction* action = kestrum::ui::FindMenuCommand(menu, kDashboardCommand))
        action->setEnabled(window != nullptr && !window->isVisible() && !window->isMinimized());
}

bool CKestrumManagerDlg::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKey(msg) || CDialog::PreTranslateMessage(msg);
}

void CKestrumManagerDlg::RestartTimer()
{
    m_timerId = SetTimer(kTimer, 1000);
    if (m_timerId == 0)
        WriteLog("Unable to obtain timer");
}

void CKestrumManagerDlg::OnQuit()
{
    KillTimer(m_timerId);
    const int answer = AppMessageBox(GetLangText(m_config.langId, kAskQuit),
                                     GetLangText(m_config.langId, kCaptionConfirm), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
        m_tray.RemoveIcon();
        EndDialog(kestrum::ui::IDCANCEL);
        return;
    }
    RestartTimer();
}

void CKestrumManagerDlg::OnTimer(uintptr_t)
{
    // One pass at a time: a tick while a pass still runs is skipped, so no notice shows twice.
    if (m_notices)
        m_notices->StartPoll();
}

void CKestrumManagerDlg::OnClose()
{
    m_tray.AddIcon();
    CSystemTray::HideWindowToTray(Window(), m_tray.IsUsable());
}

void CKestrumManagerDlg::OnDashboard()
{
    // Only a window hidden into the tray comes back; shown or minimised, nothing happens.
    QWidget* window = Window();
    if (window == nullptr || window->isVisible() || window->isMinimized())
        return;
    CSystemTray::RestoreWindowFromTray(window);
}

void CKestrumManagerDlg::OnAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CKestrumManagerDlg::CheckForUpdate()
{
    if (m_updateCheck)
        return;
    const std::optional<std::string> page = UpdateDownloadPage();
    if (!page)
        return;
    const auto parts = ProgramVersionParts();
    const std::string own = WideToUtf8(
        FormatFileVersion((std::uint32_t{parts[0]} << 16) | parts[1], (std::uint32_t{parts[2]} << 16) | parts[3]));
    const int langId = m_config.langId;
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    // Off the start-up path: the window is up while the version file is fetched.
    m_updateCheck = std::make_unique<PendingVersionFetch>(
        VersionFileAddress(*page), [this, own, langId, alive](std::optional<std::string> remote) {
            if (!remote || !IsUpdateOffered(own, *remote))
                return;
            kestrum::ui::PostToGuiThread([this, own, remote, langId, alive] {
                if (!alive->load())
                    return;
                const bool accepted = OfferUpdate(own, remote, langId, [langId] {
                    const std::filesystem::path folder = GetModuleDirectory();
                    if (const auto refused = ProgramStartRefusal(folder / kUpdaterFileName))
                        WriteLog("The updater could not be started: %s\n", refused->c_str());
                    else if (!StartUpdater(folder / kUpdaterFileName, {std::to_string(langId)}, folder))
                        WriteLog("The updater could not be started: %s\n", (folder / kUpdaterFileName).c_str());
                });
                if (accepted) {
                    EndDialog(kestrum::ui::IDCANCEL);
                    // The program ends with it: a modal window still up over it (the login dialog)
                    // ends too instead of keeping the program running beside the updater.
                    kestrum::ui::PostQuitMessage(0);
                }
            });
        });
}

void CKestrumManagerDlg::OnShowWindow(bool show)
{
    CDialog::OnShowWindow(show);
    CheckSessionOnShow(*this, show);
}

void CKestrumManagerDlg::OnLogout()
{
    Logout(*this);
}

void CKestrumManagerDlg::OnRefresh()
{
    RefreshFromMainWindow(*this);
}

void CKestrumManagerDlg::EndDialog(int code)
{
    CDialog::EndDialog(code);
}

void CKestrumManagerDlg::StartCredentialSync()
{
    m_syncWorker.Start(*this, SyncOwnerKind::MainWindow);
}

ConfigData CKestrumManagerDlg::SettingsCopy()
{
    return kestrum::ui::RunOnGuiThread([this] { return m_config; });
}

void CKestrumManagerDlg::StoreSettings(const ConfigData& settings)
{
    kestrum::ui::RunOnGuiThread([this, &settings] { m_config = settings; });
}

void CKestrumManagerDlg::FillCertList()
{
    // The page shows what this window's run stored.
    kestrum::ui::RunOnGuiThread([this] { m_certPage.Config() = m_config; });
    m_certPage.FillCertList();
}

void CKestrumManagerDlg::RemoveTrayIcon()
{
    m_tray.RemoveIcon();
}

void CKestrumManagerDlg::AddTrayIcon()
{
    m_tray.AddIcon();
}

int CKestrumManagerDlg::RunLoginDialog()
{
    CLogin login;
    return login.DoModal();
}

void CKestrumManagerDlg::SetWindowTitle(const std::u16string& title)
{
    SetWindowText(title);
}

void CKestrumManagerDlg::KillNoticeTimer()
{
    KillTimer(m_timerId);
}

void CKestrumManagerDlg::DestroyWindowAndQuit()
{
    DestroyWindow();
    kestrum::ui::PostQuitMessage(0);
    // A second for this instance to let go of what the new one takes over.
    kestrum::ui::WaitMilliseconds(1000);
}

bool CKestrumManagerDlg::RestartApplication()
{
    return m_restartApplication && m_restartApplication();
}

void CKestrumManagerDlg::ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style)
{
    ShowPlainMessageBox(text, caption, style);
}
