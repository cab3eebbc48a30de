/*
 * Runs the sign-in dialog on the GUI thread and starts two workers on threads it owns, LoginThread
 * for the sign-in and ResetPasswordThread for the password reset. Workers reach the dialog only
 * through the Bridge, a LoginView that carries each read or write over to the GUI thread and gives
 * fallbacks once detached. Input is checked before a worker starts: a user name must remain after
 * trimming, and the settings file must name a service. The destructor cancels the workers' token,
 * detaches the Bridge and then joins both threads.
 */
#include "signin/CLogin.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/SettingsFile.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiThread.h"
#include "signin/CResetPW.h"
#include "signin/CSettingDlg.h"
#include "signin/CWenmoPooling.h"
#include "signin/LoginThread.h"
#include "signin/ResetPasswordThread.h"
#include "signin/SignInMessages.h"
#include "signin/SsoBrowserWindow.h"
#include "widgets/IgnoreEscapeKey.h"
#include "widgets/MyHyperLink.h"
#include "widgets/ToolTipButton.h"

using kestrum::ui::RunOnGuiThread;

namespace {
constexpr int kHeading = 1001;
constexpr int kGroup = 1002;
constexpr int kSettingsButton = 1003;
constexpr int kUserLabel = 1004;
constexpr int kUser = 1005;
constexpr int kPasswordLabel = 1006;
constexpr int kPassword = 1007;
constexpr int kForgotLink = 1008;
constexpr int kLanguage = 1048;
constexpr int kUserType = 1050;
constexpr int kUserTypeLabel = 1053;
constexpr int kLanguageLabel = 1063;

// White space at both ends goes, whatever kind (line breaks, no-break and ideographic spaces).
std::u16string Trimmed(const std::u16string& text)
{
    return QString::fromStdU16String(text).trimmed().toStdU16String();
}
}  // namespace

// The workers' handle on the dialog. The dialog pointer is read and cleared on the GUI thread
// only, so a worker that outlives the dialog finds it gone instead of touching freed memory.
class CLogin::Bridge : public LoginView {
public:
    // Only Detach clears m_dialog; the Bridge can outlive the dialog because each worker holds a
    // shared_ptr to it.
    explicit Bridge(CLogin* dialog) : m_dialog(dialog) {}

    // GUI thread. A sign-on browser still open, or about to open, goes with the dialog.
    void Detach()
    {
        m_dialog = nullptr;
        m_browser.Close();
    }

    // Each override that touches the dialog runs its body through RunOnGuiThread, where m_dialog
    // is checked; once detached, writes are dropped and reads give fallbacks.
    void EnableOk(bool enable) override
    {
        RunOnGuiThread([&] {
            if (m_dialog)
                m_dialog->EnableDlgItem(kestrum::ui::IDOK, enable);
        });
    }
    void EndDialog(int code) override
    {
        RunOnGuiThread([&] {
            if (m_dialog)
                m_dialog->EndDialog(code);
        });
    }
    ConfigData Settings() const override
    {
        // After Detach this gives m_last, the settings last passed to SetSettings, so a late
        // worker still sees its own writes; before any write, it gives a default ConfigData.
        return RunOnGuiThread([&] { return m_dialog ? m_dialog->m_config : m_last; });
    }
    void SetSettings(const ConfigData& settings) override
    {
        RunOnGuiThread([&] {
            // m_last is updated even while attached, so the fallback always matches the latest
            // write.
            m_last = settings;
            if (m_dialog)
                m_dialog->m_config = settings;
        });
    }
    std::u16string User() const override
    {
        return RunOnGuiThread([&] { return m_dialog ? m_dialog->m_user : std::u16string(); });
    }
    std::u16string Password() const override
    {
        return RunOnGuiThread([&] { return m_dialog ? m_dialog->m_password : std::u16string(); });
    }
    int UserTypeIndex() const override
    {
        return RunOnGuiThread([&] {
            // Gives 0, the first entry of the user-type list, when the dialog or its combo box is
            // gone.
            auto* combo = m_dialog ? m_dialog->Item<QComboBox>(kUserType) : nullptr;
            return combo ? combo->currentIndex() : 0;
        });
    }
    void RunApprovalWait(const std::u16string& applicationText, const std::u16string& codeText) override
    {
        // The wait dialog runs modally on whatever thread calls this, not through RunOnGuiThread,
        // and its result is not passed back.
        CWenmoPooling wait(applicationText, codeText);
        wait.DoModal();
    }
    // The browser lives in the Bridge rather than in the dialog, so Detach can close it when the
    // dialog goes.
    int RunSsoBrowser(const std::u16string& url) override { return m_browser.Run(url); }
    void EndSsoBrowser() override { m_browser.End(); }
    std::optional<std::pair<std::u16string, std::u16string>> RunResetEntry() override
    {
        CResetPW entry;
        // Mode 0 shows the first field in clear. The pair is the first and second fields after
        // CResetPW's own checks, and nullopt comes back on any close other than IDOK.
        entry.m_mode = 0;
        if (entry.DoModal() != kestrum::ui::IDOK)
            return std::nullopt;
        return std::make_pair(entry.m_firstValue, entry.m_secondValue);
    }

private:
    CLogin* m_dialog;
    ConfigData m_last;
    SsoBrowserWindow m_browser;
};

// m_bridge and m_view share one Bridge, and m_view is the LoginView face handed to workers;
// m_bridge is declared first, so it exists before m_view copies it.
CLogin::CLogin()
    : CDialog(130), m_icon(kestrum::ui::LoadIconResource(128)), m_bridge(std::make_shared<Bridge>(this)),
      m_view(m_bridge)
{
    SetControlFactory(kForgotLink, &CMyHyperLink::Create);
    SetControlFactory(kSettingsButton, &CToolTipRessourceButton::Create);
    MapNotify(kSettingsButton, kestrum::ui::ControlNotify::Clicked, [this] { OnSettings(); });
    MapNotify(kLanguage, kestrum::ui::ControlNotify::SelChange, [this] { OnLanguageChange(); });
}

CLogin::~CLogin()
{
    // Cancelling first lets a worker's pending request end at once instead of holding the joins
    // below for a whole request time-out. Detaching next turns the worker's later calls into
    // no-ops before the threads are joined.
    m_going.cancel();
    RunOnGuiThread([this] { m_bridge->Detach(); });
    m_login.Wait();
    m_reset.Wait();
}

bool CLogin::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The settings file is read before any text is set, since langId picks the language of every
    // label.
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    Window()->setWindowIcon(m_icon);
    SetWindowText(GetLangText(lang, kTextProductName));
    SetDlgItemText(kHeading, GetLangText(lang, kLabelSignInHeading));
    SetDlgItemText(kGroup, GetLangText(lang, kLabelSignInGroup));
    SetDlgItemText(kUserLabel, GetLangText(lang, kLabelUserName));
    SetDlgItemText(kPasswordLabel, GetLangText(lang, kLabelPassword));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, kButtonSignIn));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonClose));
    SetDlgItemText(kForgotLink, GetLangText(lang, kLinkForgotPassword));
    if (auto* link = Item<CMyHyperLink>(kForgotLink)) {
        link->SetNotify(true);
        link->SetToolTipText(QString::fromStdU16String(GetLangText(lang, kTipForgotPassword)), true);
        link->SetToolTipColours(QColor(0, 0, 0), QColor(0, 255, 0));
    }

    SetDlgItemText(kUserTypeLabel, GetLangText(lang, kLabelUserType));
    if (auto* types = Item<QComboBox>(kUserType)) {
        types->clear();
        for (const char16_t* key : {kChoiceUserName, kChoicePersonalId, kChoicePassport, kChoiceCitizenIdCard,
                                    kChoiceBudgetCode, kChoiceTaxCode})
            types->addItem(QString::fromStdU16String(GetLangText(lang, key)));
        types->setCurrentIndex(0);
    }
    if (auto* languages = Item<QComboBox>(kLanguage)) {
        // Signals are blocked while the list is filled and selected, so OnLanguageChange is not
        // reached during setup.
        const QSignalBlocker quiet(languages);
        languages->clear();
        languages->addItem(QString::fromStdU16String(GetLangText(lang, kChoiceEnglish)));
        languages->addItem(QString::fromStdU16String(GetLangText(lang, kChoiceVietnamese)));
        // Any langId other than Vietnamese selects the English entry.
        languages->setCurrentIndex(lang == kLangVietnamese ? 1 : 0);
    }
    SetDlgItemText(kLanguageLabel, GetLangText(lang, kLabelLanguage));

    if (auto* settings = Item<CToolTipRessourceButton>(kSettingsButton)) {
        const QString tip = QString::fromStdU16String(GetLangText(lang, kTitleServiceSettings));
        settings->SetToolTipText(&tip, true);
    }
    ShowDlgItem(kSettingsButton, false);

    QFont regular = Window()->font();
    regular.setPointSize(10);
    regular.setBold(false);
    QFont heading = regular;
    heading.setPointSize(12);
    heading.setBold(true);
    QFont group = regular;
    group.setPointSize(11);
    group.setBold(true);
    QFont buttons = regular;
    buttons.setBold(true);
    SetItemFont(kHeading, heading);
    SetItemFont(kGroup, group);
    Window()->setFont(regular);
    for (int id : {kUser, kUserLabel, kPassword, kPasswordLabel, kForgotLink, kLanguageLabel, kLanguage, kUserTypeLabel,
                   kUserType})
        SetItemFont(id, regular);
    SetItemFont(kestrum::ui::IDOK, buttons);
    SetItemFont(kestrum::ui::IDCANCEL, buttons);
    // The template's height of a drop-down list includes its open list; the closed box is one line.
    for (int id : {kLanguage, kUserType})
        if (auto* combo = Item<QComboBox>(id))
            combo->resize(combo->width(), combo->sizeHint().height());
    return true;
}

void CLogin::OnShowWindow(bool show)
{
    if (!show)
        return;
    // A saved user name is filled in and focus goes to the password field, so a returning user
    // types only the password.
    if (!m_config.restAPI.username.empty()) {
        SetDlgItemText(kUser, m_config.restAPI.username);
        if (QWidget* password = GetDlgItem(kPassword))
            password->setFocus();
    } else if (QWidget* user = GetDlgItem(kUser)) {
        user->setFocus();
    }
}

bool CLogin::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKey(msg);
}

intptr_t CLogin::WindowProc(unsigned message, intptr_t wParam, intptr_t lParam)
{
    if (message == WM_HYPERLINK_CLICKED) {
        OnForgotPassword(wParam);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CLogin::OnOK()
{
    OnLogin();
}

void CLogin::OnLogin()
{
    // White space around the name is dropped, so "  user1\n" becomes "user1", and a name made only
    // of blanks counts as empty.
    m_user = Trimmed(GetDlgItemText(kUser));
    m_password = GetDlgItemText(kPassword);  // as typed: blanks count
    if (m_user.empty()) {
        ShowLangMessage(m_config.langId, kErrorEnterUserName, kCaptionError, MB_ICONERROR);
        return;
    }
    // NamesAService shows its own message, so nothing more is said here.
    if (!NamesAService())
        return;
    // Only one sign-in at a time: the approval state is process-wide.
    EnableDlgItem(kestrum::ui::IDOK, false);
    // The worker gets m_view rather than the dialog, so it can go on after the dialog is gone; OK
    // comes back on only through the view's EnableOk.
    StartLogin(m_view);
}

void CLogin::OnForgotPassword(intptr_t controlId)
{
    // WindowProc passes every hyperlink click here with the control id in wParam, and only the
    // forgotten-password link acts. The password field is not read for a reset.
    if (controlId != kForgotLink)
        return;
    m_user = Trimmed(GetDlgItemText(kUser));
    if (m_user.empty()) {
        ShowLangMessage(m_config.langId, kErrorEnterUserName, kCaptionError, MB_ICONERROR);
        return;
    }
    if (!NamesAService())
        return;
    // The reset starts only on an explicit Yes; any other answer leaves the dialog as it was.
    if (ShowLangMessage(m_config.langId, kAskResetPassword, kCaptionConfirm, MB_YESNO | MB_ICONQUESTION) == IDYES)
        StartResetPassword(m_view);
}

bool CLogin::NamesAService() const
{
    // The workers read the settings file anew: so does this check.
    ConfigData current = m_config;
    current.LoadFromFile();
    if (HasServiceUrl(current))
        return true;
    // Neither the installation nor the user's settings name a service: the password goes nowhere.
    WriteLog("No signing service address: the sign-in sends nothing\n");
    ShowLangMessage(current.langId, kErrorNoSigningService, kCaptionError, MB_ICONERROR);
    return false;
}

void CLogin::OnLanguageChange()
{
    auto* languages = Item<QComboBox>(kLanguage);
    if (!languages)
        return;
    // Index 1 maps to Vietnamese; any other index, including -1 for no selection, maps to English.
    const int chosen = languages->currentIndex() == 1 ? kLangVietnamese : kLangEnglish;
    if (chosen == m_config.langId)
        return;
    if (ShowLangMessage(m_config.langId, kAskRestartForLanguage, kCaptionConfirm, MB_YESNO | MB_ICONQUESTION)
        == IDYES) {
        ConfigData updated = m_config;
        // The copy is reloaded from the file, so the save keeps what the file holds now with only
        // langId replaced; m_config takes it only after the save succeeds.
        updated.LoadFromFile();
        updated.langId = chosen;
        if (updated.Save()) {
            m_config = updated;
            // kLanguageChanged, 4, tells the caller to restart in the new language.
            EndDialog(kLanguageChanged);
            return;
        }
        // Restarting would bring back the old language: say so and stay.
        ShowLangMessage(m_config.langId, kErrorSettingsNotSaved, kCaptionError, MB_ICONERROR);
    }
    // Reached on No or after a failed save: the list goes back to the language in force without
    // calling this handler again.
    const QSignalBlocker quiet(languages);
    languages->setCurrentIndex(m_config.langId == kLangVietnamese ? 1 : 0);
}

void CLogin::OnSettings()
{
    // One service settings dialog at a time: one already open is closed first.
    const QString title = QString::fromStdU16String(GetLangText(m_config.langId, kTitleServiceSettings));
    // Only the first visible top-level window whose title equals the settings title in the current
    // language is closed; a window titled in another language is not matched.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title) {
            window->close();
            break;
        }
    }
    CSettingDlg settings(this);
    // m_config is reloaded only on IDOK, so a cancelled settings dialog leaves the dialog's copy
    // unchanged.
    if (settings.DoModal() == kestrum::ui::IDOK)
        m_config.LoadFromFile();
}

void CLogin::StartLogin(std::shared_ptr<LoginView> view)
{
    // The lambda holds its own copies of the view and the cancellation token, so the Bridge stays
    // alive for the whole run of the thread and the destructor's cancel reaches the worker.
    m_login.Start([view = std::move(view), going = m_going.get_token()] { LoginThread(view, going); });
}

void CLogin::StartResetPassword(std::shared_ptr<LoginView> view)
{
    m_reset.Start([view = std::move(view), going = m_going.get_token()] { ResetPasswordThread(view, going); });
}
