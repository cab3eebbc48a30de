#include "SignInTestSupport.h"
#include "tests/support/settings/LocalServiceSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include <cpprest/http_client.h>

#include "core/LangText.h"
#include "core/TextConversion.h"
#include "platform/ui/Dialog.h"
#include "signin/WenmoApproval.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/wait/Eventually.h"

using kestrum::test::LocalService;

void ScriptedLoginView::EnableOk(bool enable)
{
    std::lock_guard lock(m_mutex);
    okStates.push_back(enable);
}

void ScriptedLoginView::EndDialog(int code)
{
    std::lock_guard lock(m_mutex);
    endCode = code;
}

ConfigData ScriptedLoginView::Settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void ScriptedLoginView::SetSettings(const ConfigData& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void ScriptedLoginView::RunApprovalWait(const std::u16string& applicationText, const std::u16string& codeText)
{
    approvalTexts.push_back(applicationText);
    approvalTexts.push_back(codeText);
    std::future<void> decision;
    if (approvalWait)
        decision = std::async(std::launch::async, approvalWait);
    ConfigData settings;
    settings.LoadFromFile();
    RunApprovalRequest(settings);
    if (decision.valid())
        decision.get();
}

int ScriptedLoginView::RunSsoBrowser(const std::u16string& url)
{
    browserUrls.push_back(url);
    return browser ? browser(url) : kestrum::ui::IDCANCEL;
}

std::optional<std::pair<std::u16string, std::u16string>> ScriptedLoginView::RunResetEntry()
{
    ++resetEntriesShown;
    if (resetEntries.empty())
        return std::nullopt;
    auto entry = resetEntries.front();
    resetEntries.pop_front();
    return entry;
}

LocalService& SharedService()
{
    static LocalService service;
    return service;
}

void ResetSharedService()
{
    LocalService& service = SharedService();
    service.LoadData(LocalService::DemoData());
    service.ClearScript();
    service.ClearRequests();
}

ConfigData SaveServiceSettings()
{
    LocalService& service = SharedService();
    ConfigData settings = LocalServiceSettings(service);
    EXPECT_TRUE(settings.Save());
    return settings;
}

std::u16string En(std::u16string_view key)
{
    return GetLangText(kLangEnglish, key);
}

std::pair<int, std::string> BrowserVisit(const std::string& url)
{
    try {
        web::http::client::http_client_config config;
        config.set_timeout(kestrum::test::kWaitLimit);
        web::http::client::http_client client(url, config);
        const auto response = client.request(web::http::methods::GET).get();
        return {response.status_code(), response.extract_string().get()};
    } catch (const std::exception& e) {
        return {0, e.what()};
    }
}

int FollowRedirects(ScriptedLoginView& view, const std::u16string& url)
{
    (void)BrowserVisit(WideToUtf8(url));  // what the browser would show; the listener decides
    return view.browserEnded ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
}

std::function<void()> DecideApprovalWhenHeld(bool accept)
{
    return [accept] {
        LocalService& service = SharedService();
        if (!service.WaitForPendingApproval())
            return;
        if (accept)
            service.AcceptApproval();
        else
            service.RefuseApproval();
    };
}
