#pragma once
// The contact-change dialog of a credential (template 154): step 0 asks for the new e-mail
// address or phone number next to the current one, step 1 for the one-time codes sent to both.
// Ends with 1 (OK with valid input), 2 (Resend OTP) or 8 (Cancel, Escape, close box).
#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"

#include <QFont>

#include <string>

class CChangeAuthInfo : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 154;
    CChangeAuthInfo();

    int m_kind = 0;  // 0 e-mail, 1 phone
    int m_step = 0;  // 0 new contact, 1 one-time codes
    std::u16string m_firstText;
    std::u16string m_secondText;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnOK() override;
    void OnCancel() override;
    void OnResendOtp();

private:
    ConfigData m_config;  // only for the language
    QFont m_font;
};
