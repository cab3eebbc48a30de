/*
 * Asks for a number in a small modal dialog and accepts only 1 or 2, showing an error box for
 * anything else and keeping the dialog open.
 */
#include "widgets/GetInputDlg.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "platform/ui/ResourceImages.h"

#include <QDialog>
#include <QString>

#include <climits>

namespace {
constexpr int kPrompt = 1082;
constexpr int kEdit = 1083;
}  // namespace

// Reads the digits up to the first other character: "12a" gives 12, while "", "-1" or " 2" give 0;
// long digit runs stop at INT_MAX.
int LeadingNumber(const std::u16string& text)
{
    long long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        if (value > INT_MAX)
            return INT_MAX;  // far outside 1 or 2 either way
    }
    return static_cast<int>(value);
}

CGetInputDlg::CGetInputDlg() : CDialog(1081), m_icon(kestrum::ui::LoadIconResource(128))
{}

bool CGetInputDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Window()->setWindowIcon(m_icon);
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, kButtonOk));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonCancel));
    SetWindowText(GetLangText(lang, kTitleScalSetting));
    SetDlgItemText(kPrompt, GetLangText(lang, kLabelScal));
    return true;
}

void CGetInputDlg::OnShowWindow(bool show)
{
    if (!show)
        return;
    // The caller's prompt and title, when set, replace the translated ones from OnInitDialog, and
    // the edit shows the current m_value.
    if (!m_prompt.empty())
        SetDlgItemText(kPrompt, m_prompt);
    if (!m_title.empty())
        SetWindowText(m_title);
    SetDlgItemText(kEdit, QString::asprintf("%i", m_value).toStdU16String());
}

void CGetInputDlg::OnOK()
{
    // m_value keeps the parsed number even when it is rejected.
    m_value = LeadingNumber(GetDlgItemText(kEdit));
    if (m_value == 1 || m_value == 2) {
        EndDialog(kestrum::ui::IDOK);
        return;
    }
    AppMessageBox(GetLangText(m_config.langId, kErrorEnterOneOrTwo), GetLangText(m_config.langId, kCaptionError),
                  MB_ICONERROR);
}
