#pragma once
// What the sign-in workers need from the login dialog that started them. The dialog gives the
// workers a shared handle; every call is safe from any thread and does nothing once the dialog
// has ended, so that a worker outliving its dialog never touches a window that is gone.
#include <optional>
#include <string>
#include <utility>

#include "core/ConfigData.h"

class LoginView {
public:
    virtual ~LoginView() = default;

    virtual void EnableOk(bool enable) = 0;
    virtual void EndDialog(int code) = 0;

    // The dialog's settings copy, handed over by value both ways.
    virtual ConfigData Settings() const = 0;
    virtual void SetSettings(const ConfigData& settings) = 0;

    // The user name (trimmed), the password as typed, the user-type list's selection.
    virtual std::u16string User() const = 0;
    virtual std::u16string Password() const = 0;
    virtual int UserTypeIndex() const = 0;

    // Runs the approval wait dialog modally; returns once the approval request has ended.
    virtual void RunApprovalWait(const std::u16string& applicationText, const std::u16string& codeText) = 0;

    // Runs the single sign-on browser on `url` modally; returns its end code (IDOK when the
    // redirect listener ended it). EndSsoBrowser may be called from any thread.
    virtual int RunSsoBrowser(const std::u16string& url) = 0;
    virtual void EndSsoBrowser() = 0;

    // Runs the reset entry dialog; the code and the new password, or nothing when cancelled.
    virtual std::optional<std::pair<std::u16string, std::u16string>> RunResetEntry() = 0;
};
