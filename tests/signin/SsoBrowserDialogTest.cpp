// The single sign-on with the real browser dialog offscreen: the embedded web view loads the
// identity provider's page and follows its redirect to the loopback listener, which ends the
// dialog and exchanges the code with the client secret; then the sign-in completes. State and
// code hold the characters that a query escapes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ServiceTestSupport.h"
#include "SignInTestSupport.h"
#include "core/TextConversion.h"
#include "platform/ui/Dialog.h"
#include "signin/CloginSSODlg.h"
#include "signin/LoginThread.h"
#include "signin/OAuth2Session.h"

namespace {

using web::json::value;

// The scripted view with the program's browser dialog in place of the stand-in.
class BrowserView : public ScriptedLoginView {
public:
    int RunSsoBrowser(const std::u16string& url) override
    {
        browserUrls.push_back(url);
        return m_browser.Run(url);
    }
    void EndSsoBrowser() override
    {
        browserEnded = true;
        m_browser.End();
    }

private:
    SsoBrowserWindow m_browser;
};

TEST(SsoBrowserDialogTest, TheWebViewFollowsTheProviderToTheListener)
{
    // Chromium runs without GPU, and without its sandbox when the tests run as root.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    ResetSharedService();
    const std::string redirect = "http://localhost:" + std::to_string(19000 + getpid() % 4000);
    SetSsoRedirectUriForTesting(Utf8ToWide(redirect));
    value settings = value::object();
    settings["ssoRedirectUri"] = value::string(redirect);
    settings["ssoAutoRedirect"] = value::boolean(true);
    settings["ssoClientSecret"] = value::string("kestrum-secret");
    settings["ssoState"] = value::string("a+b=c%d&e;f g");
    settings["ssoCode"] = value::string("&;=+% ");
    SharedService().ChangeSettings(settings);
    SaveServiceSettings();
    SeamRecorder recorder;
    auto view = std::make_shared<BrowserView>();
    view->user = u"chi.le";
    LoginThread(view);
    SetSsoRedirectUriForTesting(u"http://localhost:8888");
    EXPECT_TRUE(recorder.Boxes().empty());
    EXPECT_TRUE(view->browserEnded);
    EXPECT_EQ(view->endCode, kestrum::ui::IDOK);
    ConfigData stored;
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_TRUE(stored.restAPI.ssoEnabled);
    EXPECT_EQ(stored.restAPI.ssoState, u"a+b=c%d&e;f g");
    EXPECT_EQ(stored.restAPI.ssoCode, u"&;=+% ");
    EXPECT_EQ(SharedService().RequestsTo("idp/token").size(), 1u);
}

}  // namespace
