/*
 * Drives the two-step e-mail change page. Submit and Resend both send step 1 with the typed
 * address and keep the returned request id in m_requestId; Confirm sends that id with both codes
 * as step 2. The current address is re-read from the settings file each time the page is shown,
 * and m_config is reloaded before each step-1 request so the call uses the stored token.
 */
#include "mainwindow/ChangeEmail.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "mainwindow/AccountFlows.h"
#include "platform/ui/DialogUnits.h"
#include "widgets/IgnoreEscapeKey.h"

#include <QDialog>
#include <QWidget>

using kestrum::ui::ControlNotify;

CChangeEmail::CChangeEmail(kestrum::ui::CWnd* parent) : CTabPageSSL(kTemplateId, parent)
{
    MapNotify(kSubmitId, ControlNotify::Clicked, [this] { OnSubmit(); });
    // Resend runs the same handler, so it re-checks the address and replaces m_requestId when new
    // codes are sent.
    MapNotify(kResendId, ControlNotify::Clicked, [this] { OnSubmit(); });
    MapNotify(kConfirmId, ControlNotify::Clicked, [this] { OnConfirm(); });
    MapNotify(kClearId, ControlNotify::Clicked, [this] { OnClear(); });
}

bool CChangeEmail::OnInitDialog()
{
    CTabPageSSL::OnInitDialog();
    m_config.LoadFromFile();
    const std::pair<int, const char16_t*> texts[] = {
        {1031, kLabelChangeEmail},          {1032, kLabelCurrentEmail},     {1034, kLabelNewEmail},
        {kSubmitId, kButtonSubmit},         {kClearId, kButtonClear},       {1038, kLabelVerification},
        {1039, kLabelCodeFromCurrentEmail}, {1041, kLabelCodeFromNewEmail}, {kConfirmId, kButtonConfirm},
        {kResendId, kButtonResendCode},
    };
    for (const auto& [id, key] : texts)
        SetDlgItemText(id, GetLangText(m_config.langId, key));
    const QFont bold = kestrum::ui::MakePointFont(10, 700, Window());
    const QFont regular = kestrum::ui::MakePointFont(10, 400, Window());
    Window()->setFont(regular);
    for (const auto& [id, key] : texts)
        SetItemFont(id, regular);
    for (int id : {kCurrentId, kNewId, kOtpOldId, kOtpNewId})
        SetItemFont(id, regular);
    SetItemFont(1031, bold);
    SetItemFont(1038, bold);
    // Called by hand so the current address and the Submit state are set on first display too.
    OnShowWindow(true);
    return true;
}

void CChangeEmail::OnShowWindow(bool show)
{
    if (!show)
        return;
    m_config.LoadFromFile();
    m_oldEmail = m_config.restAPI.owner_email;
    SetDlgItemText(kCurrentId, m_oldEmail);
    // Submit is enabled only while a current address is stored; Resend is not touched here.
    EnableDlgItem(kSubmitId, !m_oldEmail.empty());
}

bool CChangeEmail::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKeyOnPage(msg) || CTabPageSSL::PreTranslateMessage(msg);
}

void CChangeEmail::Refuse(const std::u16string& text, int emptiedId)
{
    AppMessageBox(text, GetLangText(m_config.langId, kCaptionError), MB_ICONERROR);
    // The refused field is emptied and focused so the user re-enters just that value.
    SetDlgItemText(emptiedId, u"");
    if (QWidget* edit = GetDlgItem(emptiedId))
        edit->setFocus();
}

void CChangeEmail::OnSubmit()
{
    m_config.LoadFromFile();
    m_newEmail = GetDlgItemText(kNewId);
    if (auto failure = CheckNewEmail(m_config.langId, m_newEmail)) {
        Refuse(*failure, kNewId);
        return;
    }
    RequestEmailChange(m_config, m_newEmail, m_requestId);
}

void CChangeEmail::OnConfirm()
{
    m_otpNew = GetDlgItemText(kOtpNewId);
    m_otpOld = GetDlgItemText(kOtpOldId);
    // One message serves both code fields; the code from the current mailbox is checked first.
    const std::u16string both = GetLangText(m_config.langId, kErrorEnterCode);
    if (m_otpOld.empty())
        return Refuse(both, kOtpOldId);
    if (m_otpNew.empty())
        return Refuse(both, kOtpNewId);
    // Both code fields are emptied before the call, so the codes are gone whatever the outcome.
    SetDlgItemText(kOtpOldId, u"");
    SetDlgItemText(kOtpNewId, u"");
    // The new address shows while the change is told.
    const auto showNewAddress = [this] {
        m_config.LoadFromFile();
        SetDlgItemText(kCurrentId, m_newEmail);
    };
    if (ConfirmEmailChange(m_config, m_requestId, m_otpOld, m_otpNew, m_newEmail, showNewAddress)
            == AccountCallResult::Done
        && !m_newEmail.empty())
        m_config.restAPI.owner_email = m_newEmail;
}

void CChangeEmail::OnClear()
{
    SetDlgItemText(kNewId, u"");
}
