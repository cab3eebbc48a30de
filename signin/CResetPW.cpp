/*
 * Asks for the values of a reset: a first value, a new value and its confirmation. The labels
 * start from the language's reset-password texts. A caller may set m_title and the label members
 * before DoModal to replace them, and m_mode decides the masking and is passed to CheckResetEntry.
 * OnOK keeps the dialog open with an error message until CheckResetEntry finds no problem; only
 * then do m_firstValue and m_secondValue count.
 */
#include "signin/CResetPW.h"

#include <QDialog>
#include <QFont>
#include <QLineEdit>

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "platform/ui/ResourceImages.h"
#include "signin/ResetEntryRules.h"
#include "signin/SignInMessages.h"

namespace {
constexpr int kFirstLabel = 1054;
constexpr int kFirst = 1056;
constexpr int kSecondLabel = 1058;
constexpr int kSecond = 1060;
constexpr int kThirdLabel = 1062;
constexpr int kConfirmation = 1064;
}  // namespace

CResetPW::CResetPW() : CDialog(1052), m_icon(kestrum::ui::LoadIconResource(128))
{}

bool CResetPW::OnInitDialog()
{
    CDialog::OnInitDialog();
    Window()->setWindowIcon(m_icon);
    // Settings are loaded only for langId, which picks the texts here and the language of the
    // error message in OnOK.
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    SetWindowText(GetLangText(lang, kTitleResetPassword));
    SetDlgItemText(kFirstLabel, GetLangText(lang, kLabelAuthorizationCode));
    SetDlgItemText(kSecondLabel, GetLangText(lang, kLabelNewPassword));
    SetDlgItemText(kThirdLabel, GetLangText(lang, kLabelConfirmNewPassword));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, kButtonOk));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonClose));
    QFont font = Window()->font();
    font.setPointSize(10);
    font.setBold(false);
    Window()->setFont(font);
    for (int id : {kFirstLabel, kFirst, kSecondLabel, kSecond, kThirdLabel, kConfirmation, kestrum::ui::IDOK,
                   kestrum::ui::IDCANCEL})
        SetItemFont(id, font);
    return true;
}

void CResetPW::OnShowWindow(bool show)
{
    if (!show)
        return;
    if (auto* first = Item<QLineEdit>(kFirst)) {
        // A current secret is masked with a black circle; a one-time code shows in clear.
        if (m_mode == 1) {
            first->setEchoMode(QLineEdit::Password);
            first->setStyleSheet("lineedit-password-character: 9679");
        } else {
            first->setEchoMode(QLineEdit::Normal);
        }
        first->update();
        first->setFocus();
    }
    // A caller's non-empty title and labels, set before DoModal, replace the defaults from
    // OnInitDialog; empty ones keep them.
    if (!m_title.empty())
        SetWindowText(m_title);
    if (!m_firstLabel.empty())
        SetDlgItemText(kFirstLabel, m_firstLabel);
    if (!m_secondLabel.empty())
        SetDlgItemText(kSecondLabel, m_secondLabel);
    if (!m_thirdLabel.empty())
        SetDlgItemText(kThirdLabel, m_thirdLabel);
}

void CResetPW::OnOK()
{
    // Both values are stored even when the check fails, but they count only after IDOK. The
    // confirmation is checked inside CheckResetEntry and is not kept.
    m_firstValue = GetDlgItemText(kFirst);
    m_secondValue = GetDlgItemText(kSecond);
    const std::u16string confirmation = GetDlgItemText(kConfirmation);
    const auto problem = CheckResetEntry(m_mode, m_firstValue, m_secondValue, confirmation);
    if (!problem) {
        EndDialog(kestrum::ui::IDOK);
        return;
    }
    const int lang = m_config.langId;
    // A problem with bounds fills the text's number places with its low and then its high value,
    // for example 8 and 20. A problem without bounds uses the key's text as it is.
    const std::u16string text = problem->low ? LangTextWithNumbers(lang, problem->key, {*problem->low, *problem->high})
                                             : GetLangText(lang, problem->key);
    // The dialog stays open after the message, so the user can correct the entry.
    AppMessageBox(text, GetLangText(lang, kCaptionError), MB_ICONERROR);
}
