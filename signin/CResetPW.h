#pragma once
// The two-value entry dialog with a confirmation field: a one-time code (mode 0, shown in
// clear) or the current secret (mode 1, masked) and a new secret typed twice. Used by the
// password reset and by the credential passphrase change and reset.
#include <QIcon>

#include <string>

#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"

class CResetPW : public kestrum::ui::CDialog {
public:
    CResetPW();

    // Set before DoModal: texts that replace the defaults when not empty, and the mode.
    std::u16string m_title;
    std::u16string m_firstLabel;
    std::u16string m_secondLabel;
    std::u16string m_thirdLabel;
    int m_mode = 0;
    // Read after IDOK.
    std::u16string m_firstValue;
    std::u16string m_secondValue;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnOK() override;

private:
    ConfigData m_config;  // only its language is used
    QIcon m_icon;
};
