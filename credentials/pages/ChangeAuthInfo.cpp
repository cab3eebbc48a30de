/*
 * Runs the two-step contact-change dialog. OnShowWindow picks the title and labels for m_kind and
 * m_step through ChangeAuthInfoTextKeys and prepares the fields. OnOK trims both entries and
 * checks them with CheckChangeAuthInfo, then either ends with 1 or shows the problem and stays
 * open. Cancel ends the dialog with 8 and Resend ends it with 2. The caller reads m_firstText and
 * m_secondText after the dialog ends.
 */
#include "credentials/pages/ChangeAuthInfo.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "credentials/ChangeAuthInfoRules.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/ResourceImages.h"

#include <QDialog>
#include <QLineEdit>

namespace {
constexpr int kFirstLabel = 1057;
constexpr int kFirstEdit = 1058;
constexpr int kSecondLabel = 1059;
constexpr int kSecondEdit = 1060;
constexpr int kResend = 1051;
constexpr int kCancelled = 8;
constexpr int kResendRequested = 2;
}  // namespace

CChangeAuthInfo::CChangeAuthInfo() : CDialog(kTemplateId)
{
    MapCommand(kResend, [this] { OnResendOtp(); });
}

bool CChangeAuthInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    Window()->setWindowIcon(kestrum::ui::LoadIconResource(128));
    m_config.LoadFromFile();
    m_font = kestrum::ui::MakePointFont(10, 400, Window());
    for (int id :
         {kFirstLabel, kFirstEdit, kSecondLabel, kSecondEdit, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, kResend})
        SetItemFont(id, m_font);
    Window()->setFont(m_font);
    return true;
}

void CChangeAuthInfo::OnShowWindow(bool show)
{
    if (!show)
        return;
    // Resend is hidden first and shown again only on step 1.
    ShowDlgItem(kResend, false);
    if (!m_firstText.empty())
        SetDlgItemText(kFirstEdit, m_firstText);
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    const ChangeAuthInfoTexts keys = ChangeAuthInfoTextKeys(m_kind, m_step);
    SetWindowText(GetLangText(lang, keys.title));
    SetDlgItemText(kFirstLabel, GetLangText(lang, keys.firstLabel));
    SetDlgItemText(kSecondLabel, GetLangText(lang, keys.secondLabel));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, keys.ok));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, keys.cancel));
    // On step 0 the current contact in the first field is read-only and typing starts in the
    // second; step 1 starts in the first field and offers Resend.
    if (m_step == 0) {
        if (auto* second = Item<QLineEdit>(kSecondEdit))
            second->setFocus();
        if (auto* first = Item<QLineEdit>(kFirstEdit))
            first->setReadOnly(true);
    } else {
        if (auto* first = Item<QLineEdit>(kFirstEdit))
            first->setFocus();
        SetDlgItemText(kResend, GetLangText(lang, keys.resend));
        ShowDlgItem(kResend, true);
    }
}

void CChangeAuthInfo::OnOK()
{
    // The members keep the trimmed entries even when the check rejects them.
    m_firstText = TrimSpace(GetDlgItemText(kFirstEdit));
    m_secondText = TrimSpace(GetDlgItemText(kSecondEdit));
    const auto problem = CheckChangeAuthInfo(m_kind, m_step, m_firstText, m_secondText);
    if (!problem) {
        EndDialog(1);
        return;
    }
    const int lang = m_config.langId;
    std::u16string text = GetLangText(lang, problem->key);
    if (problem->withCodeLengths)
        text = FormatLangNumbers(text, {4, 16});
    AppMessageBox(text, GetLangText(lang, kCaptionError), MB_ICONERROR);
    // Only problems that ask for it clear the second field and put the focus back there.
    if (problem->clearSecond) {
        SetDlgItemText(kSecondEdit, u"");
        if (auto* second = Item<QLineEdit>(kSecondEdit))
            second->setFocus();
    }
}

void CChangeAuthInfo::OnCancel()
{
    EndDialog(kCancelled);
}

void CChangeAuthInfo::OnResendOtp()
{
    EndDialog(kResendRequested);
}
