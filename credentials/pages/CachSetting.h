#pragma once
// The passphrase cache settings of a credential (template 152): always ask for the passphrase,
// or remember it for a number of signatures up to the credential's maximum.
#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"

#include <QFont>

class CCachSetting : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 152;
    CCachSetting();

    // Set before the run; m_number and m_allowCache read after IDOK.
    int m_maximum = 0;
    int m_number = 0;
    bool m_allowCache = false;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnOK() override;
    void OnAlwaysRequire();
    void OnAllowCache();

private:
    ConfigData m_config;  // only for the language
    QFont m_boldFont;
    QFont m_font;
};
