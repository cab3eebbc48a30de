#pragma once
// A small modal dialog that asks for one whole number and accepts only 1 or 2 (the signing
// cache level of a credential).
#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"

#include <QIcon>

#include <string>

class CGetInputDlg : public kestrum::ui::CDialog {
public:
    CGetInputDlg();

    // Set before the run; after IDOK the value holds the number entered.
    int m_value = 1;
    std::u16string m_prompt;
    std::u16string m_title;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnOK() override;

private:
    ConfigData m_config;  // loaded only for the language
    QIcon m_icon;
};

// The leading decimal digits of a text as a number (0 when there are none), as the edit's text
// is read.
int LeadingNumber(const std::u16string& text);
