#pragma once
// What the flow tests share: the local signing service (one per test program, its data reset
// for every test), a signed-in session in the installation's settings file, recorders for the
// message box and wait notice seams, and recording stand-ins of the main window and the page.

#include "CredentialsTestSupport.h"

#include "core/ConfigData.h"
#include "credentials/CredentialSync.h"
#include "credentials/MainWindowAccess.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/seams/SeamRecorder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

// The main window as the session flows see it; every call is recorded in order.
class RecordingMainWindow : public MainWindowAccess {
public:
    ConfigData config;
    bool firstShowDone = false;
    int loginResult = 1;
    // Run when the login dialog is "shown", before it returns loginResult.
    std::function<void()> onLogin;
    bool restartSucceeds = true;
    std::vector<std::string> calls;
    std::u16string title;

    ConfigData& Config() override { return config; }
    void EndDialog(int code) override { calls.push_back("EndDialog(" + std::to_string(code) + ")"); }
    void StartCredentialSync() override { calls.push_back("StartCredentialSync"); }
    bool FirstShowDone() const override { return firstShowDone; }
    void SetFirstShowDone() override { firstShowDone = true; }
    void RemoveTrayIcon() override { calls.push_back("RemoveTrayIcon"); }
    void AddTrayIcon() override { calls.push_back("AddTrayIcon"); }
    int RunLoginDialog() override
    {
        calls.push_back("RunLoginDialog");
        if (onLogin)
            onLogin();
        return loginResult;
    }
    void SetWindowTitle(const std::u16string& text) override
    {
        title = text;
        calls.push_back("SetWindowTitle");
    }
    void KillNoticeTimer() override { calls.push_back("KillNoticeTimer"); }
    void RestartTimer() override { calls.push_back("RestartTimer"); }
    void DestroyWindowAndQuit() override { calls.push_back("DestroyWindowAndQuit"); }
    bool RestartApplication() override
    {
        calls.push_back("RestartApplication");
        return restartSucceeds;
    }
    void ShowPlainMessage(const std::u16string& text, const std::u16string&, unsigned style) override
    {
        plainMessages.push_back(text);
        calls.push_back("ShowPlainMessage(" + std::to_string(style) + ")");
    }
    std::vector<std::u16string> plainMessages;
};

// The credential page as a renewal owner.
class RecordingPage : public SessionOwner {
public:
    ConfigData config;
    std::vector<std::string> calls;
    ConfigData& Config() override { return config; }
    void EndDialog(int code) override { calls.push_back("EndDialog(" + std::to_string(code) + ")"); }
    void StartCredentialSync() override { calls.push_back("StartCredentialSync"); }
};

// A synchronisation owner that keeps what it is handed.
class RecordingSyncOwner : public CredentialSyncOwner {
public:
    ConfigData settings;
    std::vector<std::string> calls;
    ConfigData SettingsCopy() override { return settings; }
    void StoreSettings(const ConfigData& stored) override
    {
        settings = stored;
        calls.push_back("StoreSettings");
    }
    void FillCertList() override { calls.push_back("FillCertList"); }
    void EndDialog(int code) override { calls.push_back("EndDialog(" + std::to_string(code) + ")"); }
};

class FlowTest : public CredentialsTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    FlowTest();
    ~FlowTest() override;

    kestrum::test::LocalService& Service() { return *m_service; }

    // Settings that reach the local service with its relying party, in English.
    ConfigData ServiceSettings() const;
    // Signs `user` in at the service and saves a fresh session (signed in now, token lifetime
    // `lifeTime`, no sign-in limit) in the settings file; returns what was saved.
    ConfigData SignedIn(const std::string& user = "an.nguyen", std::int32_t lifeTime = 3600);
    // The settings file as it is now.
    ConfigData Saved() const;
    // The settings file's JSON text (for "nothing changed" checks).
    std::string SavedJson() const;

    // Queues one scripted reply.
    void Script(const std::string& operation, int status, const std::string& body,
                const std::string& contentType = "application/json");

    SeamRecorder m_seams;

private:
    static kestrum::test::LocalService* m_service;
    static web::json::value* m_demoData;
};

// The local time stamp `secondsAgo` seconds before now, as the settings keep it.
std::u16string TimestampSecondsAgo(long long secondsAgo);
