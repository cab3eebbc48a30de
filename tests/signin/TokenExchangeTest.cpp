// The token exchange of the single sign-on at its boundaries: a redirect from the token endpoint
// is not followed, so the client's id and secret go nowhere else; a reply that never ends is cut
// off with the memory as it was.
#include <gtest/gtest.h>

#include "ResidentMemory.h"
#include "SignInTestSupport.h"
#include "service/BoundedReply.h"
#include "signin/TokenExchange.h"
#include "tests/support/hostile/MalformedReplies.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/wait/Eventually.h"

namespace {

using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;
using kestrum::test::ScriptedReply;
using web::http::oauth2::experimental::oauth2_config;

oauth2_config ConfigFor(const std::string& tokenEndpoint)
{
    return oauth2_config("kestrum-manager", "kestrum-secret", "http://127.0.0.1:1/authorize", tokenEndpoint,
                         "http://localhost:8888");
}

TEST(TokenExchangeTest, ARedirectOfTheTokenEndpointIsNotFollowed)
{
    ResetSharedService();
    LoopbackHttpServer elsewhere(
        [](const RawRequest&) {
            return LoopbackHttpServer::Response(200, "application/json",
                                                R"({"access_token":"t","token_type":"bearer"})");
        },
        {.address = "127.0.0.2"});
    const std::string target = elsewhere.BaseUrl() + "/token?steal=query";
    for (const int status : {301, 302, 303, 307, 308}) {
        ScriptedReply redirect{"idp/token", status, "text/plain", "moved"};
        redirect.headers["Location"] = target;
        SharedService().QueueReply(redirect);
        const LogTail log;
        EXPECT_FALSE(ExchangeAuthorizationCode(ConfigFor(SharedService().BaseUrl() + "/idp/token"), "code",
                                               pplx::cancellation_token::none()))
            << status;
        EXPECT_TRUE(log.Contains("oauth2_exception: the token endpoint answered " + std::to_string(status) + " to "
                                 + elsewhere.BaseUrl() + "/token: not followed"))
            << log.Text();
        EXPECT_FALSE(log.Contains("steal")) << log.Text();
    }
    EXPECT_EQ(SharedService().RequestsTo("idp/token").size(), 5u);
    EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests().front().head;
}

TEST(TokenExchangeTest, AnEndlessTokenReplyIsCutOff)
{
    LoopbackHttpServer flood([](const RawRequest&) {
        return LoopbackHttpServer::Endless(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    });
    const ResidentPeak memory;
    EXPECT_FALSE(
        ExchangeAuthorizationCode(ConfigFor(flood.BaseUrl() + "/token"), "code", pplx::cancellation_token::none()));
    EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{128} << 20));
    EXPECT_LT(flood.EndlessBytesSent(), std::uint64_t{256} << 20);
}

// Replies the HTTP library refuses as it reads them end the exchange as no reply, at once, with
// the memory as it was.
TEST(TokenExchangeTest, AMalformedReplyEndsTheExchangeWithinItsTimeOut)
{
    constexpr auto kTimeOut = std::chrono::seconds(10);
    for (const auto& [name, reply] : kestrum::test::MalformedReplies("application/json")) {
        LoopbackHttpServer server([&reply = reply](const RawRequest&) { return reply; });
        const auto config = ConfigFor(server.BaseUrl() + "/token");
        const LogTail log;
        const ResidentPeak memory;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ExchangeAuthorizationCode(config, "code", pplx::cancellation_token::none(), kTimeOut)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeOut + kestrum::test::kTimeOutSlack) << name;
        EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{64} << 20)) << name;
        EXPECT_TRUE(log.Contains("http_exception: ")) << name << "\n" << log.Text();
    }
}

// A token endpoint that sends one byte a second is never silent for long, yet the exchange ends
// at its time-out, counted from its start.
TEST(TokenExchangeTest, AReplyThatTricklesEndsAtTheTimeOut)
{
    // Its end, were the time-out not kept, comes long after the time-out and its slack.
    LoopbackHttpServer trickle([](const RawRequest&) { return LoopbackHttpServer::Trickle("application/json", 60); });
    constexpr auto kTimeOut = std::chrono::seconds(2);
    const auto config = ConfigFor(trickle.BaseUrl() + "/token");
    const LogTail log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ExchangeAuthorizationCode(config, "code", pplx::cancellation_token::none(), kTimeOut));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeOut + kestrum::test::kTimeOutSlack);
    EXPECT_TRUE(log.Contains("http_exception: Failed to read response body\r\n")) << log.Text();
}

// A token reply of more values than a reply may hold is not parsed: no token.
TEST(TokenExchangeTest, AReplyOfMoreValuesThanAReplyHoldsGivesNoToken)
{
    ResetSharedService();
    std::string body = R"({"access_token":"a","token_type":"Bearer","pad":[0)";
    for (std::size_t i = 0; i < kMaxReplyValues; ++i)
        body += ",0";
    SharedService().QueueReply(ScriptedReply{"idp/token", 200, "application/json", body + "]}"});
    const LogTail log;
    EXPECT_FALSE(ExchangeAuthorizationCode(ConfigFor(SharedService().BaseUrl() + "/idp/token"), "code",
                                           pplx::cancellation_token::none()));
    EXPECT_TRUE(log.Contains("oauth2_exception: token reply of more than " + std::to_string(kMaxReplyValues)
                             + " values: not read\r\n"))
        << log.Text();
}

TEST(TokenExchangeTest, TheTokenOfTheReplyOrNothing)
{
    ResetSharedService();
    struct Case {
        std::string body;
        bool token;
    };
    for (const Case& c :
         {Case{R"({"access_token":"a","token_type":"Bearer","expires_in":60,"refresh_token":"r"})", true},
          Case{R"({"access_token":"a"})", true}, Case{R"({"access_token":"a","token_type":"mac"})", false},
          Case{R"({"access_token":""})", false}, Case{R"({"token_type":"bearer"})", false},
          Case{R"(["access_token"])", false}}) {
        SharedService().QueueReply(ScriptedReply{"idp/token", 200, "application/json", c.body});
        const auto token = ExchangeAuthorizationCode(ConfigFor(SharedService().BaseUrl() + "/idp/token"), "code",
                                                     pplx::cancellation_token::none());
        EXPECT_EQ(token.has_value(), c.token) << c.body;
        if (token) {
            EXPECT_EQ(token->access_token(), "a");
        }
    }
}

}  // namespace
