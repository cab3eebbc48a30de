// The redirect listener alone: what it takes from a redirect, what it refuses, that only the
// first redirect decides and other requests decide nothing; with a client secret, the token
// exchange at the local identity provider.
#include <gtest/gtest.h>

#include <atomic>

#include <cpprest/http_client.h>

#include "SignInTestSupport.h"
#include "core/TextConversion.h"
#include "signin/OAuth2CodeListener.h"
#include "signin/OAuth2Session.h"
#include "signin/RedirectQuery.h"

namespace {

using kestrum::test::ScriptedReply;
using web::json::value;

constexpr char kState[] = "st+ate/1";
constexpr char kEncodedState[] = "st%2Bate%2F1";

class OAuth2CodeListenerTest : public ::testing::Test {
protected:
    void SetUp() override { Open(""); }

    // A listener on a free port of its own, for a configuration with this client secret.
    void Open(const std::string& secret)
    {
        listener_.reset();
        for (int port = 18700 + (getpid() % 500);; ++port) {
            uri_ = "http://localhost:" + std::to_string(port);
            oauth_ = web::http::oauth2::experimental::oauth2_config(
                "kestrum-manager", secret, SharedService().BaseUrl() + "/idp/authorize",
                SharedService().BaseUrl() + "/idp/token", uri_);
            listener_ = std::make_unique<OAuth2CodeListener>(web::uri(uri_), Config(), oauth_, [this] { ++browserEnds_; });
            if (listener_->IsOpen())
                break;
        }
        browserEnds_ = 0;
    }
    static web::http::experimental::listener::http_listener_config Config() { return {}; }

    // Status and body of a GET to the listener.
    std::pair<int, std::string> Get(const std::string& pathAndQuery)
    {
        web::http::client::http_client client(LoopbackListenUri(web::uri(uri_)).to_string());
        const auto response = client.request(web::http::methods::GET, pathAndQuery).get();
        return {response.status_code(), response.extract_string().get()};
    }

    web::http::oauth2::experimental::oauth2_config oauth_{"", "", "", "", ""};
    std::string uri_;
    std::unique_ptr<OAuth2CodeListener> listener_;
    std::atomic<int> browserEnds_{0};
};

const std::pair<int, std::string> kDone{200, "Done"};
const std::pair<int, std::string> kReject{404, "Reject"};

TEST_F(OAuth2CodeListenerTest, TakesTheCodeAndStateOfTheRedirectAsAFormCarriesThem)
{
    auto result = listener_->ListenForCode(kState);
    // "+" is a blank and "%2B" a plus sign, as a form writes them.
    EXPECT_EQ(Get(std::string("/?code=a%2Fb+c%2B%25&state=") + kEncodedState), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(listener_->Received().code, u"a/b c+%");
    EXPECT_EQ(listener_->Received().state, u"st+ate/1");
    EXPECT_EQ(browserEnds_, 1);
}

TEST_F(OAuth2CodeListenerTest, ARedirectWithoutCodeOrWithAnotherStateFails)
{
    const std::string state = std::string("&state=") + kEncodedState;
    for (const std::string& request : std::vector<std::string>{
             "/?code=x&state=other",
             "/?code=x&state=st%2Bate/1x",
             "/?state=" + std::string(kEncodedState),
             "/?code=" + state,
             "/?error=access_denied&code=x" + state,
             "/?code=%FF%FE" + state,          // not UTF-8
             "/?code=x&state=st%2Bate%2F%C3",  // a state cut in the middle of a character
             "/?code=%G1" + state,             // a broken escape
             "/?code=%2" + state,
             "/?code=a&code=b" + state,        // which one?
             "/?code=x&state=st+ate%2F1",      // "+" is a blank, not the plus sign sent
         }) {
        SetUp();
        auto result = listener_->ListenForCode(kState);
        EXPECT_EQ(Get(request), kReject) << request;
        EXPECT_FALSE(result.get()) << request;
        EXPECT_EQ(browserEnds_, 1) << request;  // the browser has nothing more to show
        EXPECT_TRUE(listener_->Received().code.empty()) << request;
    }
}

TEST_F(OAuth2CodeListenerTest, RequestsThatCarryNoRedirectDecideNothing)
{
    Get(std::string("/?code=early&state=") + kEncodedState);  // before the session listens
    auto result = listener_->ListenForCode(kState);
    for (const std::string request : {"/favicon.ico", "/other?code=x&state=st%2Bate%2F1", "/"})
        EXPECT_EQ(Get(request), kReject) << request;
    EXPECT_FALSE(result.is_done());
    EXPECT_EQ(browserEnds_, 0);
    EXPECT_EQ(Get(std::string("/?code=late&state=") + kEncodedState), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(listener_->Received().code, u"late");
}

TEST_F(OAuth2CodeListenerTest, OnlyTheFirstRedirectDecidesAndAReloadIsAnsweredAlike)
{
    auto result = listener_->ListenForCode(kState);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get(std::string("/?code=second&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get("/?code=third&state=other"), kReject);
    listener_->Abandon();  // the browser closed afterwards
    EXPECT_TRUE(result.get());
    EXPECT_EQ(listener_->Received().code, u"first");
    EXPECT_EQ(browserEnds_, 1);

    SetUp();
    result = listener_->ListenForCode(kState);
    EXPECT_EQ(Get("/?code=x&state=other"), kReject);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(listener_->Received().code.empty());
}

TEST_F(OAuth2CodeListenerTest, ClosingTheBrowserBeforeAnyRedirectFails)
{
    auto result = listener_->ListenForCode(kState);
    listener_->Abandon();
    EXPECT_FALSE(result.get());
    EXPECT_EQ(browserEnds_, 0);
}

TEST_F(OAuth2CodeListenerTest, BindsTheLoopbackAddressOnly)
{
    EXPECT_EQ(LoopbackListenUri(web::uri("http://localhost:8888")).to_string(), "http://127.0.0.1:8888/");
    EXPECT_EQ(LoopbackListenUri(web::uri("http://example.org:9000/back")).to_string(), "http://127.0.0.1:9000/back");
}

// With a client secret the listener exchanges the code at the identity provider of the local
// service, which requires the secret.
class OAuth2CodeExchangeTest : public OAuth2CodeListenerTest {
protected:
    void SetUp() override
    {
        ResetSharedService();
        Open("kestrum-secret");
        value settings = value::object();
        settings["ssoRedirectUri"] = value::string(uri_);
        settings["ssoAutoRedirect"] = value::boolean(true);
        settings["ssoClientSecret"] = value::string("kestrum-secret");
        settings["ssoCode"] = value::string(kCode);
        SharedService().ChangeSettings(settings);
        oauth_.set_state(kState);
    }

    // What a browser does with the authorization address: it lands on the listener.
    std::pair<int, std::string> SignInAtTheProvider()
    {
        const std::u16string authUrl = AuthorizationEndpointWithHint(
            Utf8ToWide(oauth_.auth_endpoint()), u"chi.le");
        web::http::oauth2::experimental::oauth2_config withHint = oauth_;
        withHint.set_auth_endpoint(WideToUtf8(authUrl));
        web::http::client::http_client client(withHint.build_authorization_uri(false));
        const auto response = client.request(web::http::methods::GET).get();
        return {response.status_code(), response.extract_string().get()};
    }

    // The code the token endpoint received, decoded.
    static std::string CodeAtTheTokenEndpoint()
    {
        const auto token = SharedService().RequestsTo("idp/token");
        if (token.size() != 1)
            return "<" + std::to_string(token.size()) + " requests>";
        const auto form = web::uri::split_query(token[0].body);
        return form.count("code") ? FormDecode(form.at("code")).value_or("<broken>") : "<none>";
    }

    static constexpr char kCode[] = "c+d=e%f&g;h i";
};

TEST_F(OAuth2CodeExchangeTest, OnlyTheTokenReplyDecidesAndOtherRequestsNeverDo)
{
    SharedService().QueueReply(ScriptedReply{"idp/token", std::nullopt, "", "", 0, true});
    auto result = listener_->ListenForCode(kState);
    EXPECT_EQ(SignInAtTheProvider(), kDone);
    ASSERT_TRUE(SharedService().WaitForRequestsTo("idp/token"));
    EXPECT_EQ(CodeAtTheTokenEndpoint(), kCode);

    // The browser asks for its icon while the token reply is held.
    EXPECT_EQ(Get("/favicon.ico"), kReject);
    EXPECT_FALSE(result.is_done());
    SharedService().ReleaseHeldReplies();
    EXPECT_TRUE(result.get());
    EXPECT_EQ(listener_->Received().code, Utf8ToWide(kCode));
    EXPECT_EQ(listener_->Received().state, Utf8ToWide(kState));
    EXPECT_TRUE(oauth_.token().is_valid_access_token());

    // After the token reply: the icon again, and a reload of the page.
    EXPECT_EQ(Get("/favicon.ico"), kReject);
    EXPECT_EQ(Get(std::string("/?code=x&state=") + kEncodedState), kDone);
    EXPECT_TRUE(listener_->ListenForCode(kState).get());
    EXPECT_EQ(listener_->Received().code, Utf8ToWide(kCode));
    EXPECT_EQ(SharedService().RequestsTo("idp/token").size(), 1u);
}

TEST_F(OAuth2CodeExchangeTest, ARefusedExchangeFails)
{
    SharedService().QueueReply(
        ScriptedReply{"idp/token", 400, "application/json", R"({"error":"invalid_grant"})"});
    auto result = listener_->ListenForCode(kState);
    EXPECT_EQ(SignInAtTheProvider(), kDone);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(browserEnds_, 1);
}

}  // namespace
