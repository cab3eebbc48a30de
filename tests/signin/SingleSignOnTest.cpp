// The single sign-on through the sign-in worker: the redirect listener on a loopback port, a
// browser stand-in that follows the identity provider's redirect, and the service's
// auth/loginSSO.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <cpprest/http_client.h>

#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "platform/ui/Dialog.h"
#include "signin/LoginThread.h"
#include "signin/OAuth2Session.h"
#include "signin/TokenExchange.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/wait/Eventually.h"

using kestrum::test::ScriptedReply;
using web::json::value;

namespace {

using kestrum::test::HeldPort;

class SingleSignOnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedService();
        m_redirect = "http://localhost:" + std::to_string(kestrum::test::FreeLoopbackPort());
        SetSsoRedirectUriForTesting(Utf8ToWide(m_redirect));
        value settings = value::object();
        settings["ssoRedirectUri"] = value::string(m_redirect);
        settings["ssoAutoRedirect"] = value::boolean(true);
        SharedService().ChangeSettings(settings);
        SaveServiceSettings();
        m_view = std::make_shared<ScriptedLoginView>();
        m_view->user = u"chi.le";
        m_view->browser = [this](const std::u16string& url) { return FollowRedirects(*m_view, url); };
    }
    void TearDown() override { SetSsoRedirectUriForTesting(u"http://localhost:8888"); }

    ConfigData Stored() const
    {
        ConfigData stored;
        EXPECT_TRUE(stored.LoadFromFile());
        return stored;
    }

    std::string m_redirect;
    SeamRecorder m_recorder;
    std::shared_ptr<ScriptedLoginView> m_view;
};

TEST_F(SingleSignOnTest, TheCodeOfTheRedirectSignsIn)
{
    LoginThread(m_view);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK);
    EXPECT_TRUE(m_view->browserEnded);
    const ConfigData stored = Stored();
    EXPECT_TRUE(stored.restAPI.ssoEnabled);
    EXPECT_FALSE(stored.restAPI.accessToken.empty());
    EXPECT_FALSE(stored.restAPI.ssoCode.empty());

    // The browser went to the provider with the hint, the state and the challenge of the pre-login.
    ASSERT_EQ(m_view->browserUrls.size(), 1u);
    const std::string url = WideToUtf8(m_view->browserUrls[0]);
    EXPECT_EQ(url.rfind(SharedService().BaseUrl() + "/idp/authorize?login_hint=chi.le&response_type=code", 0), 0u)
        << url;
    EXPECT_NE(url.find("&state=" + WideToUtf8(stored.restAPI.ssoState)), std::string::npos);
    EXPECT_NE(url.find("&codeChallenge=" + WideToUtf8(stored.restAPI.ssoCodeChallenge) + "&CodeChallengeMethod=S256"),
              std::string::npos);
    const auto loginSso = SharedService().RequestsTo("auth/loginSSO");
    ASSERT_EQ(loginSso.size(), 1u);
    EXPECT_EQ(loginSso[0].Json().at("code").as_string(), WideToUtf8(stored.restAPI.ssoCode));
}

TEST_F(SingleSignOnTest, ClosingTheBrowserEndsTheSignInWithoutAMessage)
{
    LogTail log;
    m_view->browser = [](const std::u16string&) { return kestrum::ui::IDCANCEL; };
    LoginThread(m_view);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_FALSE(m_view->endCode.has_value());
    EXPECT_TRUE(m_view->okStates.back());
    EXPECT_TRUE(log.Contains("Authorization failed for: KESTRUM."));
    EXPECT_TRUE(SharedService().RequestsTo("auth/loginSSO").empty());
}

// What reaches the listener without the state that was sent (another local user's stray
// request, a redirect of another sign-on) is refused and ends nothing: the real redirect that
// follows signs in with its own code.
TEST_F(SingleSignOnTest, RequestsWithAnotherStateBeforeTheRedirectChangeNothing)
{
    std::vector<std::pair<int, std::string>> strays;
    m_view->browser = [&](const std::u16string& url) {
        strays.push_back(BrowserVisit(m_redirect + "/?x"));
        strays.push_back(BrowserVisit(m_redirect + "/?code=forged&state=forged"));
        strays.push_back(BrowserVisit(m_redirect + "/?error=access_denied&state=forged"));
        EXPECT_FALSE(m_view->browserEnded);
        return FollowRedirects(*m_view, url);
    };
    LoginThread(m_view);
    const std::vector<std::pair<int, std::string>> refused(3, {404, "Reject"});
    EXPECT_EQ(strays, refused);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK);
    const ConfigData stored = Stored();
    EXPECT_FALSE(stored.restAPI.accessToken.empty());
    EXPECT_NE(stored.restAPI.ssoCode, u"forged");
    const auto loginSso = SharedService().RequestsTo("auth/loginSSO");
    ASSERT_EQ(loginSso.size(), 1u);
    EXPECT_EQ(loginSso[0].Json().at("code").as_string(), WideToUtf8(stored.restAPI.ssoCode));
}

// The provider refuses the sign-on: its redirect carries the state that was sent and an error.
// The sign-on fails there, without a message, and the browser is ended.
TEST_F(SingleSignOnTest, TheProvidersErrorWithTheStateThatWasSentFailsTheSignOn)
{
    LogTail log;
    std::pair<int, std::string> shown;
    m_view->browser = [&](const std::u16string& url) {
        const auto query = web::uri::split_query(web::uri(WideToUtf8(url)).query());
        shown = BrowserVisit(m_redirect + "/?error=access_denied&state=" + query.at("state"));
        return m_view->browserEnded ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
    };
    LoginThread(m_view);
    EXPECT_EQ(shown, std::make_pair(404, std::string("Reject")));
    EXPECT_TRUE(m_view->browserEnded);
    EXPECT_TRUE(log.Contains("Single sign-on refused by the provider: access_denied\r\n")) << log.Text();
    EXPECT_TRUE(log.Contains("Authorization failed for: KESTRUM.")) << log.Text();
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_FALSE(m_view->endCode.has_value());
    EXPECT_TRUE(m_view->okStates.back());
    EXPECT_TRUE(SharedService().RequestsTo("auth/loginSSO").empty());
}

TEST_F(SingleSignOnTest, AnUnusableRedirectAddressFailsBeforeAnyBrowser)
{
    const value pre = [] {
        value v = value::object();
        v["error"] = value::number(0);
        v["ssoEnabled"] = value::boolean(true);
        value sso = value::object();
        sso["authUrl"] = value::string("http://127.0.0.1:1/idp/authorize");
        sso["clientId"] = value::string("kestrum-manager");
        sso["redirectUri"] = value::string("http://exa mple:bad port/");
        v["sso"] = sso;
        return v;
    }();
    SharedService().QueueReply(ScriptedReply{"auth/preLogin", 200, "application/json", pre.serialize()});
    LoginThread(m_view);
    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_EQ(m_recorder.Boxes()[0].text, En(kErrorServiceUnreachable));
    EXPECT_TRUE(m_view->browserUrls.empty());
}

TEST_F(SingleSignOnTest, AListenerThatCannotOpenFailsBeforeAnyBrowser)
{
    // Something else holds the redirect port.
    const HeldPort squatter({.port = web::uri(m_redirect).port()});
    ASSERT_TRUE(squatter.Held());
    LoginThread(m_view);
    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_EQ(m_recorder.Boxes()[0].text, En(kErrorServiceUnreachable));
    EXPECT_TRUE(m_view->browserUrls.empty());
}

// Another local user's server on the IPv6 loopback address and the redirect's port, where a
// browser may look for "localhost" first: the sign-on fails before any browser is shown.
TEST_F(SingleSignOnTest, AServerOnTheOtherLoopbackAddressFailsTheSignOnBeforeAnyBrowser)
{
    if (!HeldPort::Ipv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback address here";
    const HeldPort squatter({.address = "::1", .port = web::uri(m_redirect).port()});
    ASSERT_TRUE(squatter.Held());
    LoginThread(m_view);
    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_EQ(m_recorder.Boxes()[0].text, En(kErrorServiceUnreachable));
    EXPECT_TRUE(m_view->browserUrls.empty());
}

// A pre-login reply without a state: the sign-on makes one, sends it to the provider and takes
// only a redirect that brings it back; an empty state forged into a redirect is refused.
TEST_F(SingleSignOnTest, AStateTheServiceLeavesEmptyIsMadeByTheSignOn)
{
    const value pre = [this] {
        value v = value::object();
        v["error"] = value::number(0);
        v["ssoEnabled"] = value::boolean(true);
        v["twoFactorMethod"] = value::string("NONE");
        v["scope"] = value::string("openid");
        v["state"] = value::string("");
        value sso = value::object();
        sso["authUrl"] = value::string(SharedService().BaseUrl() + "/idp/authorize");
        sso["tokenUrl"] = value::string(SharedService().BaseUrl() + "/idp/token");
        sso["clientId"] = value::string("kestrum-manager");
        sso["redirectUri"] = value::string(m_redirect);
        v["sso"] = sso;
        return v;
    }();
    SharedService().QueueReply(ScriptedReply{"auth/preLogin", 200, "application/json", pre.serialize()});
    std::pair<int, std::string> forged;
    m_view->browser = [&](const std::u16string&) {
        forged = BrowserVisit(m_redirect + "/?code=forged&state=");
        return m_view->browserEnded ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
    };
    LoginThread(m_view);
    EXPECT_EQ(forged, std::make_pair(404, std::string("Reject")));
    ASSERT_EQ(m_view->browserUrls.size(), 1u);
    const auto query = web::uri::split_query(web::uri(WideToUtf8(m_view->browserUrls[0])).query());
    ASSERT_TRUE(query.count("state"));
    EXPECT_GE(query.at("state").size(), 32u);
    EXPECT_TRUE(SharedService().RequestsTo("auth/loginSSO").empty());
    EXPECT_FALSE(m_view->endCode.has_value());
}

TEST_F(SingleSignOnTest, AnEmptyClientIdShowsNoBrowser)
{
    LogTail log;
    value sso = value::object();
    sso["ssoClientId"] = value::string("");
    SharedService().ChangeSettings(sso);
    LoginThread(m_view);
    EXPECT_TRUE(m_view->browserUrls.empty());
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_TRUE(log.Contains("Skipped: KESTRUM session sample"));
}

TEST_F(SingleSignOnTest, WenmoAfterTheBrowserAsksForTheApproval)
{
    value data = SharedService().Data();
    for (auto& user : data.at("users").as_array())
        if (user.at("user").as_string() == "chi.le")
            user["twoFactorMethod"] = value::string("Wenmo");
    SharedService().LoadData(data);
    m_view->approvalWait = DecideApprovalWhenHeld(true);
    LoginThread(m_view);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK);
    EXPECT_TRUE(Stored().restAPI.ssoEnabled);
    const auto loginSso = SharedService().RequestsTo("auth/loginSSO");
    ASSERT_EQ(loginSso.size(), 1u);
    EXPECT_TRUE(loginSso[0].Json().has_field("wenmoNotification"));
}

TEST_F(SingleSignOnTest, LoginSsoRefusalsShowTheServiceTextOrTheNoReplyMessage)
{
    struct Case {
        int status;
        std::string body;
        std::u16string text;
    };
    // 3000 has no meaning of its own here: the plain description, not kErrorWrongPassword.
    for (const Case& c :
         {Case{200, R"({"error":3000,"errorDescription":"Code refused","remainingCounter":2})", u"Code refused"},
          Case{503, "down", En(kErrorServiceUnreachable)}}) {
        SetUp();
        LogTail log;
        SharedService().QueueReply(ScriptedReply{"auth/loginSSO", c.status, "application/json", c.body});
        LoginThread(m_view);
        ASSERT_EQ(m_recorder.Boxes().size(), 1u) << c.status;
        EXPECT_EQ(m_recorder.Boxes()[0].text, c.text);
        EXPECT_EQ(m_recorder.Boxes()[0].caption, En(kCaptionError));
        EXPECT_EQ(m_recorder.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(log.Contains("Error: 3000. Message: Code refused"), c.status == 200);
        EXPECT_FALSE(m_view->endCode.has_value());
        EXPECT_TRUE(m_view->okStates.back());
        EXPECT_TRUE(Stored().restAPI.accessToken.empty());
        m_recorder.Clear();
    }
}

// The identity provider requires a client secret: the listener exchanges the code at its token
// endpoint before the sign-in at the service goes on.
class SecretSingleSignOnTest : public SingleSignOnTest {
protected:
    void SetUp() override
    {
        SingleSignOnTest::SetUp();
        value settings = value::object();
        settings["ssoClientSecret"] = value::string("kestrum-secret");
        SharedService().ChangeSettings(settings);
    }
    void UseStateAndCode(const std::string& state, const std::string& code)
    {
        value settings = value::object();
        settings["ssoState"] = value::string(state);
        settings["ssoCode"] = value::string(code);
        SharedService().ChangeSettings(settings);
    }
    // The form member `name` of the token endpoint's one request, decoded.
    static std::string AtTheTokenEndpoint(const std::string& name)
    {
        const auto token = SharedService().RequestsTo("idp/token");
        if (token.size() != 1)
            return "<" + std::to_string(token.size()) + " requests>";
        const auto form = web::uri::split_query(token[0].body);
        return form.count(name) ? web::uri::decode(form.at(name)) : "<none>";
    }
    void ExpectNotSignedOn()
    {
        EXPECT_TRUE(m_recorder.Boxes().empty());
        EXPECT_FALSE(m_view->endCode.has_value());
        EXPECT_TRUE(m_view->okStates.back());
        EXPECT_TRUE(SharedService().RequestsTo("auth/loginSSO").empty());
        EXPECT_TRUE(Stored().restAPI.accessToken.empty());
    }
};

TEST_F(SecretSingleSignOnTest, StatesAndCodesTravelUnchangedWhateverTheyHold)
{
    struct Case {
        std::string state;
        std::string code;
    };
    const std::vector<Case> cases{
        {"st+ate", "co+de"}, {"st=ate", "co=de"},         {"st%ate", "co%de"},
        {"st&ate", "co&de"}, {"st;ate", "co;de"},         {"st ate", "co de"},
        {"%2B", "%2B%20"},   {"a+b=c%d&e;f g", "&;=+% "}, {"trạng thái", "mã số"},
    };
    for (const Case& c : cases) {
        SetUp();
        UseStateAndCode(c.state, c.code);
        LoginThread(m_view);
        EXPECT_TRUE(m_recorder.Boxes().empty()) << c.state;
        EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK) << c.state;
        EXPECT_EQ(AtTheTokenEndpoint("code"), c.code);
        EXPECT_EQ(AtTheTokenEndpoint("redirect_uri"), m_redirect);
        const ConfigData stored = Stored();
        EXPECT_EQ(WideToUtf8(stored.restAPI.ssoState), c.state);
        EXPECT_EQ(WideToUtf8(stored.restAPI.ssoCode), c.code);
        EXPECT_TRUE(stored.restAPI.ssoEnabled);
        const auto loginSso = SharedService().RequestsTo("auth/loginSSO");
        EXPECT_EQ(loginSso.size(), 1u) << c.state;
        if (loginSso.size() == 1) {
            EXPECT_EQ(loginSso[0].Json().at("code").as_string(), c.code);
            EXPECT_EQ(loginSso[0].Json().at("state").as_string(), c.state);
        }
        m_recorder.Clear();
    }
}

// The token request is the form the HTTP library's OAuth configuration posts, byte for byte: its
// three members, the pre-login's scope when there is one, each value encoded as the library's
// data encoding does it; the client by HTTP Basic. The provider refuses any other form.
TEST_F(SecretSingleSignOnTest, TheTokenRequestIsTheFormTheLibraryPosts)
{
    struct Case {
        std::string scope;
        std::string scopeMember;  // as it ends the body
    };
    for (const Case& c : {Case{"openid profile", "&scope=openid%20profile"}, Case{"", ""},
                          Case{"read:all&more=1", "&scope=read%3Aall%26more%3D1"}}) {
        SetUp();
        UseStateAndCode("plain-state", "co de+1");
        value scope = value::object();
        scope["ssoScope"] = value::string(c.scope);
        SharedService().ChangeSettings(scope);
        LoginThread(m_view);
        const std::string port = m_redirect.substr(m_redirect.rfind(':') + 1);
        EXPECT_TRUE(m_recorder.Boxes().empty()) << c.scope;
        EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK) << c.scope;
        const auto token = SharedService().RequestsTo("idp/token");
        ASSERT_EQ(token.size(), 1u) << c.scope;
        EXPECT_EQ(token[0].body, "grant_type=authorization_code&code=co%20de%2B1&redirect_uri=http%3A%2F%2Flocalhost%3A"
                                     + port + c.scopeMember);
        // No agent name of the program's own: the HTTP library names itself, as in its own exchange.
        EXPECT_EQ(token[0].Header("User-Agent").rfind("cpprestsdk/", 0), 0u);
        EXPECT_EQ(token[0].Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(token[0].Header("Authorization"), "Basic a2VzdHJ1bS1tYW5hZ2VyOmtlc3RydW0tc2VjcmV0");
        m_recorder.Clear();
    }
}

// A query that cannot be read cannot show that it carries the state that was sent: it is
// refused and ends nothing, and the sign-on fails when the user closes the browser.
TEST_F(SecretSingleSignOnTest, ARedirectWhoseBytesAreNotUtf8IsRefused)
{
    for (const std::string query : {"code=%FF%FE&state=plain-state", "code=abc&state=plain-stat%C3"}) {
        SetUp();
        LogTail log;
        UseStateAndCode("plain-state", "");
        std::pair<int, std::string> shown;
        m_view->browser = [&](const std::u16string&) {
            shown = BrowserVisit(m_redirect + "/?" + query);
            return m_view->browserEnded ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
        };
        LoginThread(m_view);
        EXPECT_EQ(shown, std::make_pair(404, std::string("Reject"))) << query;
        EXPECT_FALSE(m_view->browserEnded) << query;
        EXPECT_TRUE(log.Contains("Authorization failed for: KESTRUM.")) << query;
        EXPECT_TRUE(SharedService().RequestsTo("idp/token").empty());
        ExpectNotSignedOn();
    }
}

// Once the redirect has decided, what else reaches the listener (the browser's icon, a reload with
// another code) changes nothing: the code exchanged and sent to the service is the redirect's.
TEST_F(SecretSingleSignOnTest, RequestsAfterTheRedirectChangeNothing)
{
    std::pair<int, std::string> icon, other;
    m_view->browser = [&](const std::u16string& url) {
        const auto page = BrowserVisit(WideToUtf8(url));
        EXPECT_EQ(page, std::make_pair(200, std::string("Done")));
        icon = BrowserVisit(m_redirect + "/favicon.ico");
        const std::string state = WideToUtf8(m_view->Settings().restAPI.ssoState);
        other = BrowserVisit(m_redirect + "/?code=another&state=" + web::uri::encode_data_string(state));
        return m_view->browserEnded ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
    };
    LoginThread(m_view);
    EXPECT_EQ(icon, std::make_pair(404, std::string("Reject")));
    EXPECT_EQ(other, std::make_pair(200, std::string("Done")));
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK);
    EXPECT_NE(AtTheTokenEndpoint("code"), "another");
    const auto loginSso = SharedService().RequestsTo("auth/loginSSO");
    ASSERT_EQ(loginSso.size(), 1u);
    EXPECT_EQ(loginSso[0].Json().at("code").as_string(), AtTheTokenEndpoint("code"));
}

// The login dialog goes while the token reply is held (it cancels its worker): the exchange ends
// at once, not when its time-out has passed, and nothing of the sign-in follows.
TEST_F(SecretSingleSignOnTest, CancellingDuringTheTokenExchangeEndsTheWorkerAtOnce)
{
    // "At once" allows what a loaded machine adds; a worker that waited out the exchange's
    // time-out, counted from before the cancellation, would end later still.
    static_assert(kTokenExchangeTimeout > kestrum::test::kTimeOutSlack + std::chrono::seconds(5));
    SharedService().QueueReply(ScriptedReply{"idp/token", std::nullopt, "", "", 0, true});
    const kestrum::test::HeldReplyGuard guard(SharedService());
    pplx::cancellation_token_source going;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        LoginThread(m_view, going.get_token());
        ended = true;
    });
    ASSERT_TRUE(SharedService().WaitForRequestsTo("idp/token"));
    const auto cancelled = std::chrono::steady_clock::now();
    going.cancel();
    // The guard lets the reply go at the latest, which ends the worker.
    kestrum::test::JoinWhenEnded(
        worker, [&] { return ended.load(); }, "the sign-in worker");
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kestrum::test::kTimeOutSlack)
        << "the exchange waited for its time-out";
    EXPECT_FALSE(guard.Released()) << "the worker waited for the held token reply";
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_FALSE(m_view->endCode.has_value());
    EXPECT_TRUE(SharedService().RequestsTo("auth/loginSSO").empty());
    EXPECT_TRUE(Stored().restAPI.accessToken.empty());
}

TEST_F(SecretSingleSignOnTest, AFailingTokenEndpointEndsTheSignInWithoutAMessage)
{
    struct Case {
        int status;
        std::string contentType;
        std::string body;
        const char* logged;
    };
    for (const Case& c : {Case{500, "text/plain", "down", "exception: "},
                          Case{400, "application/json", R"({"error":"invalid_grant"})", "oauth2_exception: "},
                          Case{401, "application/json", R"({"error":"invalid_client"})", "oauth2_exception: "},
                          Case{200, "text/html", "<html></html>", "exception: "}}) {
        SetUp();
        LogTail log;
        SharedService().QueueReply(ScriptedReply{"idp/token", c.status, c.contentType, c.body});
        LoginThread(m_view);
        EXPECT_TRUE(m_view->browserEnded) << c.status;
        EXPECT_TRUE(log.Contains(c.logged)) << c.status;
        EXPECT_TRUE(log.Contains("Authorization failed for: KESTRUM.")) << c.status;
        EXPECT_EQ(SharedService().RequestsTo("idp/token").size(), 1u);
        ExpectNotSignedOn();
    }
}

}  // namespace
