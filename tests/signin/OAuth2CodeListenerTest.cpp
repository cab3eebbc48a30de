// The redirect listener alone: what it takes from a redirect, what it refuses, and that only
// the first request decides.
#include <gtest/gtest.h>

#include <atomic>

#include <cpprest/http_client.h>

#include "core/TextConversion.h"
#include "signin/OAuth2CodeListener.h"

namespace {

using web::http::status_codes;

class OAuth2CodeListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_.restAPI.ssoState = u"st+ate/1";
        settings_.restAPI.ssoCode = u"previous";
        // Port 0 is not allowed for a listener here; take one from a throw-away listener.
        for (int port = 18700 + (getpid() % 500);; ++port) {
            uri_ = "http://localhost:" + std::to_string(port);
            listener_ = std::make_unique<OAuth2CodeListener>(web::uri(uri_), Config(), oauth_, &settings_,
                                                             [this] { ++browserEnds_; });
            if (listener_->IsOpen())
                break;
        }
    }
    static web::http::experimental::listener::http_listener_config Config() { return {}; }

    // Status and body of a GET to the listener.
    std::pair<int, std::string> Get(const std::string& pathAndQuery)
    {
        web::http::client::http_client client(LoopbackListenUri(web::uri(uri_)).to_string());
        const auto response = client.request(web::http::methods::GET, pathAndQuery).get();
        return {response.status_code(), response.extract_string().get()};
    }

    bool Result() { return listener_->ListenForCode().get(); }

    ConfigData settings_;
    web::http::oauth2::experimental::oauth2_config oauth_{"client", "", "http://idp/authorize", "http://idp/token",
                                                          "http://localhost:8888"};
    std::string uri_;
    std::unique_ptr<OAuth2CodeListener> listener_;
    std::atomic<int> browserEnds_{0};
};

TEST_F(OAuth2CodeListenerTest, TakesTheDecodedCodeAndStateOfTheRedirect)
{
    EXPECT_EQ(Get("/?code=a%2Fb%20c&state=st%2Bate%2F1"), std::make_pair(200, std::string("Done")));
    EXPECT_TRUE(Result());
    EXPECT_EQ(settings_.restAPI.ssoCode, u"a/b c");
    EXPECT_EQ(settings_.restAPI.ssoState, u"st+ate/1");
    EXPECT_EQ(browserEnds_, 1);
}

TEST_F(OAuth2CodeListenerTest, RefusesWhatIsNoRedirectWithTheStateSent)
{
    for (const std::string request : {"/other?code=x&state=st%2Bate%2F1", "/", "/?code=x&state=other", "/?state=st%2Bate%2F1",
                                      "/?error=access_denied&state=st%2Bate%2F1", "/?code=&state=st%2Bate%2F1"}) {
        SetUp();
        EXPECT_EQ(Get(request), std::make_pair(404, std::string("Reject"))) << request;
        EXPECT_FALSE(Result()) << request;
        EXPECT_EQ(settings_.restAPI.ssoCode, u"previous") << request;
    }
}

TEST_F(OAuth2CodeListenerTest, OnlyTheFirstRequestDecides)
{
    EXPECT_EQ(Get("/?code=first&state=st%2Bate%2F1").first, 200);
    EXPECT_EQ(Get("/?code=second&state=st%2Bate%2F1").first, 404);
    EXPECT_EQ(Get("/nothing").first, 404);
    EXPECT_TRUE(Result());
    EXPECT_EQ(settings_.restAPI.ssoCode, u"first");
}

TEST_F(OAuth2CodeListenerTest, BindsTheLoopbackAddressOnly)
{
    EXPECT_EQ(LoopbackListenUri(web::uri("http://localhost:8888")).to_string(), "http://127.0.0.1:8888/");
    EXPECT_EQ(LoopbackListenUri(web::uri("http://example.org:9000/back")).to_string(), "http://127.0.0.1:9000/back");
}

}  // namespace
