#pragma once
// The password page of the account tabs: the account password change at the signing service,
// and how long a sign-in stays valid across starts.
#include "core/ConfigData.h"
#include "widgets/TabPageSSL.h"

#include <functional>
#include <string>

class CChangePW : public CTabPageSSL {
public:
    static constexpr int kTemplateId = 143;
    static constexpr int kOldId = 1019, kNewId = 1021, kConfirmId = 1023;
    static constexpr int kSubmitId = 1024, kClearId = 1025;
    static constexpr int kRememberId = 1027, kLifetimeId = 1028, kAlwaysAskId = 1029;

    // `renewAccessToken` renews the token of the given settings copy when it is due; false: the
    // failure has been shown and the page ended. Empty: the credentials' page renewal.
    explicit CChangePW(std::function<bool(ConfigData&)> renewAccessToken = {}, kestrum::ui::CWnd* parent = nullptr);

    ConfigData m_config;
    std::u16string m_oldPassword;
    std::u16string m_newPassword;

    void OnSubmit();
    void OnClear();
    void OnRememberLogin();
    void OnAlwaysAskPassword();
    void OnLifetimeChanged();

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    void OnOK() override { OnSubmit(); }

private:
    std::function<bool(ConfigData&)> m_renewAccessToken;
};
