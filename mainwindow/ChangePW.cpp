/*
 * Runs the password and sign-in cache page. OnSubmit reloads the settings, runs the local checks,
 * renews the access token through m_renewAccessToken when IsAccessTokenDue says so, and then calls
 * ChangeAccountPassword. The remember and always-ask radios and the lifetime list each save their
 * choice straight to the settings file and reload m_config afterwards, so the page's copy matches
 * the file. The default renewal wraps the page in a PageSession so that a failed renewal can end
 * the page.
 */
#include "mainwindow/ChangePW.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "credentials/TokenRenewal.h"
#include "mainwindow/AccountFlows.h"
#include "platform/ui/DialogUnits.h"
#include "widgets/IgnoreEscapeKey.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <ctime>

using kestrum::ui::ControlNotify;

namespace {

// The page as the owner of a renewal: its own settings copy, and a failure ends the page.
class PageSession : public SessionOwner {
public:
    explicit PageSession(CChangePW& page) : m_page(page) {}
    // The renewal works on the page's own m_config, so a renewed token is seen by the password
    // call that follows.
    ConfigData& Config() override { return m_page.m_config; }
    void EndDialog(int code) override { m_page.EndDialog(code); }
    void StartCredentialSync() override {}

private:
    CChangePW& m_page;
};

}  // namespace

CChangePW::CChangePW(std::function<bool(ConfigData&)> renewAccessToken, kestrum::ui::CWnd* parent)
    : CTabPageSSL(kTemplateId, parent), m_renewAccessToken(std::move(renewAccessToken))
{
    if (!m_renewAccessToken) {
        // The default ignores its argument and renews through a PageSession over this page, which
        // reaches the same m_config that OnSubmit passes.
        m_renewAccessToken = [this](ConfigData&) {
            PageSession session(*this);
            return RenewPageAccessToken(session);
        };
    }
    MapNotify(kSubmitId, ControlNotify::Clicked, [this] { OnSubmit(); });
    MapNotify(kClearId, ControlNotify::Clicked, [this] { OnClear(); });
    MapNotify(kRememberId, ControlNotify::Clicked, [this] { OnRememberLogin(); });
    MapNotify(kAlwaysAskId, ControlNotify::Clicked, [this] { OnAlwaysAskPassword(); });
    MapNotify(kLifetimeId, ControlNotify::SelChange, [this] { OnLifetimeChanged(); });
}

bool CChangePW::OnInitDialog()
{
    CTabPageSSL::OnInitDialog();
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    const std::pair<int, const char16_t*> texts[] = {
        {1017, kLabelChangePassword},
        {3, kLabelCurrentPassword},
        {1020, kLabelNewPassword},
        {1022, kLabelConfirmNewPassword},
        {kSubmitId, kButtonSubmit},
        {kClearId, kButtonClear},
        {1026, kTitleCacheSettings},
        {kRememberId, kChoiceRememberSignIn},
        {kAlwaysAskId, kChoiceAlwaysAskPassword},
    };
    for (const auto& [id, key] : texts)
        SetDlgItemText(id, GetLangText(lang, key));
    auto* list = Item<QComboBox>(kLifetimeId);
    list->clear();
    // The order must match kLifetimeMinutes position by position, since the list index is what
    // gets saved.
    const char16_t* lifetimeKeys[kLifetimeChoices] = {kChoiceUntilProgramCloses,
                                                      kChoice1Day,
                                                      kChoice7Days,
                                                      kChoice30Days,
                                                      kChoice90Days,
                                                      kChoice180Days,
                                                      kChoice365Days,
                                                      kChoiceNoLimit};
    for (const char16_t* key : lifetimeKeys)
        list->addItem(QString::fromStdU16String(GetLangText(lang, key)));
    // A stored lifetime outside the table shows as the first entry.
    list->setCurrentIndex(LifetimeToComboIndex(m_config.cache.owner_timeCache));
    const bool remember = m_config.cache.owner_cacheEnable;
    Item<QRadioButton>(remember ? kRememberId : kAlwaysAskId)->setChecked(true);
    // The lifetime list is usable only while remembering is chosen.
    EnableDlgItem(kLifetimeId, remember);

    const QFont bold = kestrum::ui::MakePointFont(10, 700, Window());
    const QFont regular = kestrum::ui::MakePointFont(10, 400, Window());
    Window()->setFont(regular);
    for (const auto& [id, key] : texts)
        SetItemFont(id, regular);
    for (int id : {kOldId, kNewId, kConfirmId, kLifetimeId})
        SetItemFont(id, regular);
    SetItemFont(1017, bold);
    SetItemFont(1026, bold);
    return true;
}

bool CChangePW::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKeyOnPage(msg) || CTabPageSSL::PreTranslateMessage(msg);
}

void CChangePW::OnClear()
{
    for (int id : {kOldId, kNewId, kConfirmId})
        SetDlgItemText(id, u"");
    if (QWidget* old = GetDlgItem(kOldId))
        old->setFocus();
}

void CChangePW::OnSubmit()
{
    // Reloaded first so the checks, the due test and the call see the file's current language and
    // token.
    m_config.LoadFromFile();
    m_oldPassword = GetDlgItemText(kOldId);
    m_newPassword = GetDlgItemText(kNewId);
    const std::u16string confirmation = GetDlgItemText(kConfirmId);
    // The first failing check is shown and nothing is sent; the fields keep their entries.
    if (auto failure = CheckPasswordChange(m_config.langId, m_oldPassword, m_newPassword, confirmation)) {
        AppMessageBox(*failure, GetLangText(m_config.langId, kCaptionError), MB_ICONERROR);
        return;
    }
    // A due token is renewed first; a failed renewal has told the user and ended the page.
    if (m_renewAccessToken && IsAccessTokenDue(m_config, std::time(nullptr)) && !m_renewAccessToken(m_config))
        return;
    // The call waits in a local loop on this thread, so the page stays painted meanwhile. The
    // passwords go from the page before the success is told.
    ChangeAccountPassword(m_config, m_oldPassword, m_newPassword, [this] {
        // The fields are emptied only on success; a refusal or no reply leaves the entries for
        // another try.
        for (int id : {kOldId, kNewId, kConfirmId})
            SetDlgItemText(id, u"");
    });
}

void CChangePW::OnRememberLogin()
{
    // A click that leaves this button unchecked changes nothing.
    if (!Item<QRadioButton>(kRememberId)->isChecked())
        return;
    // The partner radio is cleared explicitly, so only one of the pair stays checked.
    Item<QRadioButton>(kAlwaysAskId)->setChecked(false);
    EnableDlgItem(kLifetimeId, true);
    // Saving sets owner_cacheEnable and clears requireLogin; the reload then brings m_config level
    // with the file.
    SaveRememberLogin(true);
    m_config.LoadFromFile();
}

void CChangePW::OnAlwaysAskPassword()
{
    if (!Item<QRadioButton>(kAlwaysAskId)->isChecked())
        return;
    Item<QRadioButton>(kRememberId)->setChecked(false);
    EnableDlgItem(kLifetimeId, false);
    // Saving clears owner_cacheEnable and sets requireLogin, and the lifetime list is disabled
    // while the password is asked every time.
    SaveRememberLogin(false);
    m_config.LoadFromFile();
}

void CChangePW::OnLifetimeChanged()
{
    // SaveLifetimeChoice turns the list index into minutes and also clears requireLogin; an index
    // of -1 for no selection stores 0.
    SaveLifetimeChoice(Item<QComboBox>(kLifetimeId)->currentIndex());
    m_config.LoadFromFile();
}
