/*
 * Runs the passphrase cache dialog. OnInitDialog loads the settings only for the language texts,
 * labels the controls and sets fonts. OnShowWindow then fills the two numbers and the radio choice
 * from the public fields the caller set. The two radio handlers keep the choices exclusive and
 * enable the number field only for caching. OnOK reads the field back and refuses a number above
 * m_maximum.
 */
#include "credentials/pages/CachSetting.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/ResourceImages.h"
#include "widgets/GetInputDlg.h"

#include <QDialog>
#include <QRadioButton>
#include <QString>

namespace {
// Control ids of the template's items.
constexpr int kGroup = 1055;
constexpr int kAlwaysRequire = 1057;
constexpr int kAllowCache = 1059;
constexpr int kMaximumLabel = 1061;
constexpr int kMaximum = 1063;
constexpr int kNumberLabel = 1065;
constexpr int kNumber = 1066;

std::u16string Number(int value)
{
    // The value in decimal: 12 gives u"12".
    return QString::asprintf("%i", value).toStdU16String();
}
}  // namespace

CCachSetting::CCachSetting() : CDialog(kTemplateId)
{
    MapCommand(kAlwaysRequire, [this] { OnAlwaysRequire(); });
    MapCommand(kAllowCache, [this] { OnAllowCache(); });
}

bool CCachSetting::OnInitDialog()
{
    CDialog::OnInitDialog();
    Window()->setWindowIcon(kestrum::ui::LoadIconResource(128));
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    SetDlgItemText(kGroup, GetLangText(lang, kLabelPassphraseCache));
    SetDlgItemText(kAlwaysRequire, GetLangText(lang, kChoiceAlwaysAuthorize));
    SetDlgItemText(kAllowCache, GetLangText(lang, kChoiceCachePassphrase));
    SetDlgItemText(kMaximumLabel, GetLangText(lang, kLabelMaximumSignatures));
    SetDlgItemText(kNumberLabel, GetLangText(lang, kLabelCachedSignatures));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, kButtonOk));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonCancel));
    SetWindowText(GetLangText(lang, kTitleCacheSettings));
    // The initial state is "always ask" with the number field disabled; OnShowWindow then replaces
    // it according to m_allowCache.
    if (auto* radio = Item<QRadioButton>(kAllowCache))
        radio->setChecked(false);
    if (auto* radio = Item<QRadioButton>(kAlwaysRequire))
        radio->setChecked(true);
    EnableDlgItem(kNumber, false);
    // 10-point fonts: weight 700 for the group title, 400 for every other item.
    m_boldFont = kestrum::ui::MakePointFont(10, 700, Window());
    m_font = kestrum::ui::MakePointFont(10, 400, Window());
    for (int id : {kAlwaysRequire, kAllowCache, kMaximumLabel, kMaximum, kNumberLabel, kNumber, kestrum::ui::IDOK,
                   kestrum::ui::IDCANCEL})
        SetItemFont(id, m_font);
    SetItemFont(kGroup, m_boldFont);
    return true;
}

void CCachSetting::OnShowWindow(bool show)
{
    if (!show)
        return;
    SetDlgItemText(kMaximum, Number(m_maximum));
    SetDlgItemText(kNumber, Number(m_number));
    if (auto* radio = Item<QRadioButton>(kAllowCache))
        radio->setChecked(m_allowCache);
    if (auto* radio = Item<QRadioButton>(kAlwaysRequire))
        radio->setChecked(!m_allowCache);
    EnableDlgItem(kNumber, m_allowCache);
}

void CCachSetting::OnAlwaysRequire()
{
    auto* radio = Item<QRadioButton>(kAlwaysRequire);
    // Nothing happens unless this button is now checked.
    if (radio && radio->isChecked()) {
        if (auto* other = Item<QRadioButton>(kAllowCache))
            other->setChecked(false);
        EnableDlgItem(kNumber, false);
    }
}

void CCachSetting::OnAllowCache()
{
    auto* radio = Item<QRadioButton>(kAllowCache);
    if (radio && radio->isChecked()) {
        if (auto* other = Item<QRadioButton>(kAlwaysRequire))
            other->setChecked(false);
        EnableDlgItem(kNumber, true);
    }
}

void CCachSetting::OnOK()
{
    // The field is read back whatever the radio choice, so m_number changes even with caching off.
    m_number = LeadingNumber(GetDlgItemText(kNumber));
    auto* allow = Item<QRadioButton>(kAllowCache);
    m_allowCache = allow && allow->isChecked();
    // With m_maximum 5 and 7 entered, the error names 5 and the dialog stays open, though m_number
    // and m_allowCache already hold the new values.
    if (m_number > m_maximum) {
        AppMessageBox(LangTextWithNumbers(m_config.langId, kErrorTooManySignatures, {m_maximum}),
                      GetLangText(m_config.langId, kCaptionError), MB_ICONERROR);
        return;
    }
    EndDialog(kestrum::ui::IDOK);
}
