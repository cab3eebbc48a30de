#pragma once
// The login dialog: language, user type, user name and password; OK starts the sign-in worker,
// which ends the dialog with IDOK once the session is in the settings file. The forgotten-
// password link starts the reset flow; a language change is saved at once and ends the dialog
// with 4 so that the program restarts. Escape does nothing; the close box gives IDCANCEL.
#include <QFont>
#include <QIcon>

#include <memory>
#include <string>

#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnedThread.h"
#include "signin/LoginView.h"

class CLogin : public kestrum::ui::CDialog {
public:
    CLogin();
    ~CLogin() override;

    static constexpr int kLanguageChanged = 4;

    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam) override;

    // What the workers are given: calls from any thread, harmless once the dialog is gone.
    std::shared_ptr<LoginView> View() const { return m_view; }
    const ConfigData& Config() const { return m_config; }

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnOK() override;

    void OnLogin();
    void OnForgotPassword(intptr_t controlId);
    void OnLanguageChange();
    void OnSettings();

    // How the workers are started (on threads the dialog owns: when it goes, it cancels their
    // pending requests, ends a sign-on browser and waits for them); tests run them their own way.
    virtual void StartLogin(std::shared_ptr<LoginView> view);
    virtual void StartResetPassword(std::shared_ptr<LoginView> view);

private:
    class Bridge;
    friend class Bridge;

    // True when the settings name a signing service; otherwise says that none is set up.
    bool NamesAService() const;

    ConfigData m_config;
    std::u16string m_user;
    std::u16string m_password;
    QIcon m_icon;
    std::shared_ptr<Bridge> m_bridge;
    std::shared_ptr<LoginView> m_view;
    pplx::cancellation_token_source m_going;
    kestrum::ui::OwnedThread m_login;
    kestrum::ui::OwnedThread m_reset;
};
