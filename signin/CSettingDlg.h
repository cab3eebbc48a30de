#pragma once
// The service settings dialog: the service address and the relying party's channel
// credentials on one tab page, a key-store import, a trial sign-in (Test) and Save.
#include <QIcon>

#include <map>
#include <memory>
#include <string>

#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnedThread.h"

class QLineEdit;

class CSettingDlg : public kestrum::ui::CDialog {
public:
    explicit CSettingDlg(kestrum::ui::CWnd* parent);
    ~CSettingDlg() override;

    intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam) override;

    // The page's field of a settings value (ids 2, 3, 4, 6, 7, 9, 10), null before the window.
    QLineEdit* PageField(int id) const;
    // The page's values, as typed, in a fresh settings record.
    ConfigData ReadPage() const;

    void OnTest();
    void OnBrowseKeyStore();
    // Puts a key-store file into the page as base64; false when it cannot be read.
    bool ImportKeyStore(const std::u16string& path);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;

private:
    void BuildPage();

    ConfigData m_config;
    std::map<int, QLineEdit*> m_fields;
    QIcon m_icon;
    // The Test command's trial sign-in: cancelled and waited for when the dialog goes.
    pplx::cancellation_token_source m_going;
    kestrum::ui::OwnedThread m_test;
};

// The key-store file last chosen.
extern std::u16string g_keyStoreFilePath;
// Asks for a key-store file; the chosen path, or empty.
std::u16string BrowseKeyStoreFile();
