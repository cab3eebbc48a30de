#pragma once
// A scripted login dialog for the sign-in workers, and a local signing service shared by the
// tests of one program (reset to the demo data before each test).
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ConfigData.h"
#include "signin/LoginView.h"
#include "tests/support/localservice/LocalService.h"

class ScriptedLoginView : public LoginView {
public:
    void EnableOk(bool enable) override;
    void EndDialog(int code) override;
    ConfigData Settings() const override;
    void SetSettings(const ConfigData& settings) override;
    std::u16string User() const override { return user; }
    std::u16string Password() const override { return password; }
    int UserTypeIndex() const override { return userTypeIndex; }
    void RunApprovalWait(const std::u16string& applicationText, const std::u16string& codeText) override;
    int RunSsoBrowser(const std::u16string& url) override;
    void EndSsoBrowser() override { browserEnded = true; }
    std::optional<std::pair<std::u16string, std::u16string>> RunResetEntry() override;

    std::u16string user;
    std::u16string password;
    int userTypeIndex = 0;

    // Default: the approval request runs here against the settings file's service.
    std::function<void()> approvalWait;
    // Default: no browser (ends with IDCANCEL).
    std::function<int(const std::u16string&)> browser;
    std::deque<std::optional<std::pair<std::u16string, std::u16string>>> resetEntries;

    std::vector<bool> okStates;
    std::optional<int> endCode;
    std::vector<std::u16string> approvalTexts;
    std::vector<std::u16string> browserUrls;
    std::atomic<bool> browserEnded{false};
    int resetEntriesShown = 0;

private:
    mutable std::mutex m_mutex;
    ConfigData m_settings;
};

// The service of the test program, started on first use.
kestrum::test::LocalService& SharedService();
// Demo data again, empty script and request log, default service settings.
void ResetSharedService();

// Settings aimed at the shared service with its relying party, saved as the settings file.
ConfigData SaveServiceSettings();

// The text of a language key in English.
std::u16string En(std::u16string_view key);

// What a browser shows for `url` after following its redirects: status and body (0 and the
// error's text when nothing answered).
std::pair<int, std::string> BrowserVisit(const std::string& url);

// A browser stand-in: follows the redirects of `url` with a plain HTTP client, as an embedded
// browser would, and returns IDOK when the listener ended the browser.
int FollowRedirects(ScriptedLoginView& view, const std::u16string& url);

// Accepts (or refuses) the next held approval from another thread.
std::function<void()> DecideApprovalWhenHeld(bool accept);
