#pragma once
// The e-mail page of the account tabs: a new address in two steps (codes requested, then
// both codes confirmed) at the signing service.
#include "core/ConfigData.h"
#include "widgets/TabPageSSL.h"

#include <string>

class CChangeEmail : public CTabPageSSL {
public:
    static constexpr int kTemplateId = 145;
    static constexpr int kCurrentId = 1033, kNewId = 1035, kSubmitId = 1036, kClearId = 1037;
    static constexpr int kOtpOldId = 1040, kOtpNewId = 1042, kConfirmId = 1043, kResendId = 1045;

    explicit CChangeEmail(kestrum::ui::CWnd* parent = nullptr);

    ConfigData m_config;
    std::u16string m_newEmail;
    std::u16string m_oldEmail;
    std::u16string m_otpNew;
    std::u16string m_otpOld;
    std::u16string m_requestId;

    void OnSubmit();
    void OnConfirm();
    void OnClear();

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;

private:
    void Refuse(const std::u16string& text, int emptiedId);
};
