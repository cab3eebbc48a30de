/*
 * Runs the service settings dialog: one tab page of seven line edits for the service address and
 * channel credentials, a browse button that imports a key-store file as base64, a Test command and
 * Save. BuildPage creates the edits and records them by id in m_fields, and PageField and ReadPage
 * read them back. OnOK copies the page into the settings loaded at open and saves them. OnTest
 * checks the page, then runs a trial sign-in on an owned thread, which the destructor cancels and
 * waits for.
 */
#include "signin/CSettingDlg.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <iterator>

#include "core/AppMessageBox.h"
#include "core/Base64.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiThread.h"
#include "signin/SettingTest.h"
#include "signin/SignInMessages.h"
#include "widgets/MyTabCtrl.h"

// Holds only the latest choice: each BrowseKeyStoreFile call clears it first, so a cancelled file
// dialog leaves it empty.
std::u16string g_keyStoreFilePath;

namespace {
constexpr int kTab = 2021;
constexpr int kTest = 1051;

struct PageFieldText {
    int id;
    const char* label;  // the settings file's own name of the value
    bool secret;
};
// Every entry becomes one row of the page, in this order. The ids are the keys of m_fields, the
// values map in BuildPage and the PageField calls, and secret entries get masked edits.
constexpr PageFieldText kPageFields[] = {
    {2, "service_url", false},      {3, "channel_code", false},  {4, "channel_sig", false},
    {6, "channel_username", false}, {7, "channel_userpw", true}, {9, "channel_p12_data", false},
    {10, "channel_p12_pw", true},
};
}  // namespace

std::u16string BrowseKeyStoreFile()
{
    g_keyStoreFilePath.clear();
    // The filter list offers both key-store extensions together, then each one alone.
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                     "KeyStore Files (*.pfx *.p12);;P12 Files (*.p12);;PFX Files (*.pfx)");
    if (!path.isEmpty())
        g_keyStoreFilePath = path.toStdU16String();
    return g_keyStoreFilePath;
}

CSettingDlg::CSettingDlg(kestrum::ui::CWnd* parent) : CDialog(2020, parent), m_icon(kestrum::ui::LoadIconResource(128))
{
    // Makes the template's tab control a CMyTabCtrl, because OnInitDialog and BuildPage look it up
    // as that type.
    SetControlFactory(kTab, [](const kestrum::ui::ControlTemplate& control, QWidget* parentWidget) -> QWidget* {
        return new CMyTabCtrl(kestrum::ui::TabStyleFromTemplate(control), parentWidget);
    });
}

CSettingDlg::~CSettingDlg()
{
    // Cancels first so the trial sign-in can stop at its pending step, then waits, so the `this`
    // its thread captured stays valid until it finishes.
    m_going.cancel();
    m_test.Wait();
}

bool CSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Only the language is used here, but the whole record is kept: OnOK saves it back with the
    // page's fields replaced.
    m_config.LoadFromFile();
    const int lang = m_config.langId;
    Window()->setWindowIcon(m_icon);
    SetWindowText(GetLangText(lang, kTitleServiceSettings));
    SetDlgItemText(kestrum::ui::IDOK, GetLangText(lang, kButtonOk));
    SetDlgItemText(kestrum::ui::IDCANCEL, GetLangText(lang, kButtonCancel));
    SetDlgItemText(kTest, GetLangText(lang, kButtonTest));
    // The 10-point regular font of every dialog, for the dialog, its buttons and the page.
    const QFont font = kestrum::ui::MakePointFont(10, 400, Window());
    Window()->setFont(font);
    for (int id : {kTab, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, kTest})
        SetItemFont(id, font);
    // When the tab control is missing, no page is built, m_fields stays empty, and every PageField
    // returns null.
    if (auto* tab = Item<CMyTabCtrl>(kTab)) {
        tab->Init();
        tab->InsertItem(0, QString::fromStdU16String(GetLangText(lang, kTabConnection)));
        BuildPage();
    }
    return true;
}

void CSettingDlg::BuildPage()
{
    auto* tab = Item<CMyTabCtrl>(kTab);
    const kestrum::ui::BaseUnits units = DialogBaseUnits();
    // Maps dialog units to pixels with the dialog's base units, so every geometry below is given
    // in dialog units.
    auto px = [&](int x, int y, int w, int h) { return kestrum::ui::MapDialogRect(QRect(x, y, w, h), units); };
    const RestApiConfig& api = m_config.restAPI;
    const std::map<int, QString> values{
        {2, QString::fromStdU16String(api.service_url)},  {3, QString::fromStdString(api.channel_code)},
        {4, QString::fromStdString(api.channel_sig)},     {6, QString::fromStdString(api.channel_username)},
        {7, QString::fromStdString(api.channel_userpw)},  {9, QString::fromStdString(api.channel_p12_data)},
        {10, QString::fromStdString(api.channel_p12_pw)},
    };
    // Rows start at y 24 and step by 20, so the seven rows sit at 24, 44, … 144. Labels go 2 units
    // lower so the 10-high text lines up with the 13-high edit.
    int y = 24;
    for (const PageFieldText& field : kPageFields) {
        auto* label = new QLabel(QString::fromLatin1(field.label));
        label->setGeometry(px(10, y + 2, 80, 10));
        tab->AddTabControl(label, 0, false);
        auto* edit = new QLineEdit(values.at(field.id));
        // Field 9 is shortened so the browse button fits beside it: 92 + 150 = 242, and the button
        // starts at 246 and ends at 298, where the other rows' edits end (92 + 206).
        edit->setGeometry(px(92, y, field.id == 9 ? 150 : 206, 13));
        if (field.secret)
            edit->setEchoMode(QLineEdit::Password);
        edit->setProperty("ctrlId", field.id);
        tab->AddTabControl(edit, 0, true);
        // BuildPage runs once per open, so each id maps to the edit of this page.
        m_fields[field.id] = edit;
        if (field.id == 9) {
            // A push button on the page: the tab control reports its click to this dialog.
            auto* browse = new QPushButton(QStringLiteral("..."));
            browse->setGeometry(px(246, y, 52, 13));
            tab->AddTabControl(browse, 0, true);
        }
        y += 20;
    }
}

QLineEdit* CSettingDlg::PageField(int id) const
{
    const auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}

ConfigData CSettingDlg::ReadPage() const
{
    // The line edits are read inside RunOnGuiThread, and the record it returns is the result.
    // Fields this page lacks keep the defaults of a fresh ConfigData.
    return kestrum::ui::RunOnGuiThread([this] {
        ConfigData record;
        auto text = [this](int id) {
            // A missing field reads as empty text, never as a failure.
            return PageField(id) ? PageField(id)->text().toStdU16String() : std::u16string();
        };
        record.restAPI.service_url = text(2);
        record.restAPI.channel_code = WideToUtf8(text(3));
        record.restAPI.channel_sig = WideToUtf8(text(4));
        record.restAPI.channel_username = WideToUtf8(text(6));
        record.restAPI.channel_userpw = WideToUtf8(text(7));
        record.restAPI.channel_p12_data = WideToUtf8(text(9));
        record.restAPI.channel_p12_pw = WideToUtf8(text(10));
        return record;
    });
}

void CSettingDlg::OnOK()
{
    // Save keeps what the page shows: the values the user typed are the point of the dialog.
    try {
        // Only the seven page values are copied, so the language, tokens and every other loaded
        // setting are saved unchanged.
        const ConfigData page = ReadPage();
        m_config.restAPI.service_url = page.restAPI.service_url;
        m_config.restAPI.channel_code = page.restAPI.channel_code;
        m_config.restAPI.channel_sig = page.restAPI.channel_sig;
        m_config.restAPI.channel_username = page.restAPI.channel_username;
        m_config.restAPI.channel_userpw = page.restAPI.channel_userpw;
        m_config.restAPI.channel_p12_data = page.restAPI.channel_p12_data;
        m_config.restAPI.channel_p12_pw = page.restAPI.channel_p12_pw;
    } catch (const std::exception&) {
        ShowLangMessage(m_config.langId, kErrorSettingsUnreadable, kCaptionError, MB_ICONERROR);
        return;
    }
    // On a failed save the dialog stays open with the typed values, so the user can try again.
    if (!m_config.Save()) {
        ShowLangMessage(m_config.langId, kErrorSettingsNotSaved, kCaptionError, MB_ICONERROR);
        return;
    }
    EndDialog(kestrum::ui::IDOK);
}

bool CSettingDlg::OnCommand(int id)
{
    // Test is not a standard command, so it is taken here; every other id goes to the base dialog.
    if (id == kTest) {
        OnTest();
        return true;
    }
    return CDialog::OnCommand(id);
}

void CSettingDlg::OnTest()
{
    const int lang = m_config.langId;
    ConfigData record;
    try {
        record = ReadPage();
    } catch (const std::exception&) {
        ShowLangMessage(lang, kErrorSettingsUnreadable, kCaptionError, MB_ICONERROR);
        return;
    }
    // A value CheckSettingTestValues objects to is shown by its message key, and no thread is
    // started.
    if (const auto problem = CheckSettingTestValues(record)) {
        ShowLangMessage(lang, *problem, kCaptionError, MB_ICONERROR);
        return;
    }
    // Test stays disabled while the trial runs, which keeps a second thread from starting over the
    // first.
    EnableDlgItem(kTest, false);
    // The thread gets its own copy of the record and the language, so later edits on the page do
    // not reach it. The token lets the destructor cancel it.
    m_test.Start([this, record, lang, going = m_going.get_token()] {
        RunSettingTest(record, lang, going);
        // Re-enabling goes through the GUI thread because this lambda runs on the worker.
        kestrum::ui::RunOnGuiThread([this] { EnableDlgItem(kTest, true); });
    });
}

void CSettingDlg::OnBrowseKeyStore()
{
    const std::u16string path = BrowseKeyStoreFile();
    // An empty path means the file dialog was cancelled, and the page is left as it was.
    if (!path.empty())
        ImportKeyStore(path);
}

bool CSettingDlg::ImportKeyStore(const std::u16string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        return false;
    // Reads the whole file as raw bytes. An empty file puts empty text into field 9.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (QLineEdit* field = PageField(9))
        field->setText(QString::fromStdString(Base64Encode(bytes)));
    return true;
}

intptr_t CSettingDlg::WindowProc(unsigned message, intptr_t wParam, intptr_t lParam)
{
    // BuildPage puts a single push button on the page, the browse button, so this message is taken
    // as its click without looking at wParam or lParam.
    if (message == WM_TAB_BUTTON_CLICKED) {
        OnBrowseKeyStore();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
