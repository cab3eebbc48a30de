// The redirect listener alone: what it takes from a redirect, what it refuses, that only the
// first redirect with the state that was sent decides and other requests decide nothing; that it
// is the only listener on its port, on every loopback address; that a request larger than a
// redirect costs it nothing; and that a flood of connections does not keep the redirect out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "ConnectionFlood.h"
#include "FloodClient.h"
#include "ResidentMemory.h"
#include "SignInTestSupport.h"
#include "core/TextConversion.h"
#include "signin/OAuth2CodeListener.h"
#include "signin/RedirectQuery.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/wait/Eventually.h"

namespace {

using kestrum::test::HeldPort;

constexpr char kState[] = "st+ate/1";
constexpr char kEncodedState[] = "st%2Bate%2F1";

class OAuth2CodeListenerTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }

    // A listener on a port of its own.
    void Open()
    {
        m_listener.reset();
        for (m_port = 18700 + (getpid() % 500);; ++m_port) {
            m_listener = std::make_unique<OAuth2CodeListener>(web::uri(Uri()), Config(), [this] { ++m_browserEnds; });
            if (m_listener->IsOpen())
                break;
        }
        m_browserEnds = 0;
    }
    std::string Uri() const { return "http://localhost:" + std::to_string(m_port); }
    static web::http::experimental::listener::http_listener_config Config() { return {}; }

    // Status and body of a GET to the listener, on one of its addresses, sent `pause` after the
    // connection was made.
    std::pair<int, std::string> Get(const std::string& pathAndQuery, const std::string& address = "127.0.0.1",
                                    std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        const std::string head = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        const FloodOutcome exchange = FloodRequest(address, m_port, head, "", head.size(), pause);
        const auto status = exchange.reply.find(' ');
        const auto body = exchange.reply.find("\r\n\r\n");
        if (status == std::string::npos || body == std::string::npos)
            return {0, exchange.reply};
        return {std::stoi(exchange.reply.substr(status + 1, 3)), exchange.reply.substr(body + 4)};
    }

    int m_port = 0;
    std::unique_ptr<OAuth2CodeListener> m_listener;
    std::atomic<int> m_browserEnds{0};
};

const std::pair<int, std::string> kDone{200, "Done"};
const std::pair<int, std::string> kReject{404, "Reject"};

TEST_F(OAuth2CodeListenerTest, TakesTheCodeAndStateOfTheRedirectAsAFormCarriesThem)
{
    auto result = m_listener->ListenForCode(kState);
    // "+" is a blank and "%2B" a plus sign, as a form writes them.
    EXPECT_EQ(Get(std::string("/?code=a%2Fb+c%2B%25&state=") + kEncodedState), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"a/b c+%");
    EXPECT_EQ(m_listener->Received().state, u"st+ate/1");
    EXPECT_EQ(m_browserEnds, 1);
}

// The redirect with the state that was sent, but the provider's error or no code: the sign-on
// fails, and the browser has nothing more to show.
TEST_F(OAuth2CodeListenerTest, TheRightStateWithTheProvidersErrorOrWithoutACodeFails)
{
    const std::string state = std::string("state=") + kEncodedState;
    for (const std::string& request : std::vector<std::string>{
             "/?error=access_denied&" + state,
             "/?error=access_denied&code=x&" + state,
             "/?" + state,
             "/?code=&" + state,
         }) {
        SetUp();
        auto result = m_listener->ListenForCode(kState);
        EXPECT_EQ(Get(request), kReject) << request;
        // Decided before the answer was sent.
        ASSERT_TRUE(result.is_done()) << request;
        EXPECT_FALSE(result.get()) << request;
        EXPECT_EQ(m_browserEnds, 1) << request;
        EXPECT_TRUE(m_listener->Received().code.empty()) << request;
    }
}

// Another local user can reach the listener too: what does not carry the state that was sent
// (no query, no state or another one, a query that cannot be read, another path) is refused and
// decides nothing, before the session listens and after; the real redirect then signs in.
TEST_F(OAuth2CodeListenerTest, RequestsWithoutTheStateThatWasSentDecideNothing)
{
    const std::string state = std::string("&state=") + kEncodedState;
    EXPECT_EQ(Get("/?code=early" + state), kReject);  // before the session listens
    auto result = m_listener->ListenForCode(kState);
    for (const std::string& request : std::vector<std::string>{
             "/?x", "/", "/favicon.ico", "/other?code=x" + state, "/?code=x", "/?code=x&state=", "/?code=x&state=other",
             "/?error=access_denied&state=other", "/?code=x&state=st%2Bate/1x", "/?code=x&state=st%2Bate%2F",
             "/?code=x&state=st+ate%2F1",      // "+" is a blank, not the plus sign sent
             "/?code=x&state=st%2Bate%2F%C3",  // a state cut in the middle of a character
             "/?code=%FF%FE" + state,          // not UTF-8
             "/?code=%G1" + state,             // a broken escape
             "/?code=%2" + state,
             "/?code=a&code=b" + state,  // which one?
         })
        EXPECT_EQ(Get(request), kReject) << request;
    EXPECT_FALSE(result.is_done());
    EXPECT_EQ(m_browserEnds, 0);
    EXPECT_EQ(Get("/?code=real" + state), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"real");
    EXPECT_EQ(m_browserEnds, 1);
}

// A sign-on without a state would take any code: an empty state is never matched, and nothing
// decides but the browser's end.
TEST_F(OAuth2CodeListenerTest, AnEmptyStateIsNeverMatched)
{
    auto result = m_listener->ListenForCode("");
    for (const std::string request : {"/?code=forged&state=", "/?code=forged", "/?error=x&state="})
        EXPECT_EQ(Get(request), kReject) << request;
    EXPECT_FALSE(result.is_done());
    m_listener->Abandon();
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(m_listener->Received().code.empty());
}

// The provider's error is text from outside: a line break in it is written escaped, so the
// refusal stays one line of the log.
TEST_F(OAuth2CodeListenerTest, TheProvidersErrorCannotForgeALogLine)
{
    const LogTail log;
    auto result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get(std::string("/?error=denied%0D%0A01%2F01+00%3A00%3A00+forged&state=") + kEncodedState), kReject);
    ASSERT_TRUE(result.is_done());
    EXPECT_FALSE(result.get());
    const std::string logged = log.Text();
    EXPECT_EQ(log.Count("\n"), 1u) << logged;
    EXPECT_NE(logged.find("Single sign-on refused by the provider: denied\\r\\n01/01 00:00:00 forged\r\n"),
              std::string::npos)
        << logged;
}

TEST_F(OAuth2CodeListenerTest, OnlyTheFirstRedirectDecidesAndAReloadIsAnsweredAlike)
{
    auto result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get(std::string("/?code=second&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get(std::string("/?error=late&state=") + kEncodedState), kReject);
    m_listener->Abandon();  // the browser closed afterwards
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"first");
    EXPECT_EQ(m_browserEnds, 1);

    SetUp();
    result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get(std::string("/?error=access_denied&state=") + kEncodedState), kReject);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(m_listener->Received().code.empty());
    EXPECT_EQ(m_browserEnds, 1);
}

TEST_F(OAuth2CodeListenerTest, ClosingTheBrowserBeforeAnyRedirectFails)
{
    auto result = m_listener->ListenForCode(kState);
    m_listener->Abandon();
    EXPECT_FALSE(result.get());
    EXPECT_EQ(m_browserEnds, 0);
}

TEST(RedirectListenAddresses, LocalhostIsBothLoopbackAddressesAndANumberIsItself)
{
    const auto local = RedirectListenAddresses(web::uri("http://localhost:8888"));
    ASSERT_GE(local.size(), 2u);
    EXPECT_EQ(local[0], "127.0.0.1");
    EXPECT_EQ(local[1], "::1");
    for (const std::string& address : local)
        EXPECT_TRUE(address.starts_with("127.") || address == "::1") << address;
    EXPECT_EQ(RedirectListenAddresses(web::uri("http://127.0.0.1:9000/back")), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(RedirectListenAddresses(web::uri("http://[::1]:9000/")), std::vector<std::string>{"::1"});
}

// A browser may take "localhost" as either address: the redirect reaches the listener on both.
TEST_F(OAuth2CodeListenerTest, TheRedirectIsTakenOnEveryLoopbackAddress)
{
    if (!HeldPort::Ipv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback address here";
    auto result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get("/favicon.ico", "127.0.0.1"), kReject);
    ASSERT_EQ(Get(std::string("/?code=over-v6&state=") + kEncodedState, "::1"), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"over-v6");
}

// Another local user's server on either address and the port: the listener does not open, so the
// sign-on fails before any browser instead of sending the code to that server.
TEST_F(OAuth2CodeListenerTest, APortHeldOnEitherAddressLeavesTheListenerClosed)
{
    for (const std::string address : {"127.0.0.1", "::1"}) {
        if (address == "::1" && !HeldPort::Ipv6Loopback())
            continue;
        m_listener.reset();
        const HeldPort held({.address = address, .port = m_port});
        ASSERT_TRUE(held.Held()) << address << ": " << std::system_category().message(errno);
        const OAuth2CodeListener listener(web::uri(Uri()), Config(), [] {});
        EXPECT_FALSE(listener.IsOpen()) << address;
    }
}

// Requests larger than a redirect: endless header lines, a body (announced by its length, or
// chunked, or just sent after the head). Each is refused and its connection closed without the
// rest being read; the listener's memory stays as it was, and it still takes the redirect.
TEST_F(OAuth2CodeListenerTest, ARequestLargerThanARedirectIsRefusedUnread)
{
    struct Case {
        const char* name;
        std::string start;
        std::string filler;
    };
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    const std::vector<Case> cases{
        {"endless headers", "GET /?code=x&state=y HTTP/1.1\r\nHost: localhost\r\n", line},
        {"endless request line", "GET /?code=", std::string(4096, 'c')},
        {"announced body", "POST /?code=x HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000000000\r\n\r\n",
         std::string(65536, 'b')},
        {"chunked body", "POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10000\r\n" + std::string(65536, 'b') + "\r\n"},
        // The head alone may be answered before the rest arrives: a request that decides nothing.
        {"body after the head", "GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n", std::string(65536, 'b')},
    };
    auto result = m_listener->ListenForCode(kState);
    for (const Case& c : cases) {
        const ResidentPeak memory;
        const FloodOutcome flood = FloodRequest("127.0.0.1", m_port, c.start, c.filler);
        EXPECT_TRUE(flood.connected) << c.name;
        EXPECT_TRUE(flood.cutByServer) << c.name;
        EXPECT_LT(flood.sent, std::uint64_t{64} << 20) << c.name;
        EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{64} << 20)) << c.name;
    }
    EXPECT_FALSE(result.is_done());
    EXPECT_EQ(Get(std::string("/?code=after&state=") + kEncodedState), kDone);
    EXPECT_TRUE(result.get());
}

// A connection that has not sent its request head a few seconds (3) after it was made (nothing at
// all, or the start of a request) is closed: it holds no place that a redirect needs. (Kept open,
// it would be given up by the client only after a minute.)
TEST_F(OAuth2CodeListenerTest, AConnectionWithoutItsRequestHeadIsClosedAfterAFewSeconds)
{
    for (const std::string start : {"", "GET /?code=x&state=y HTTP/1.1\r\nHost: loc"}) {
        const auto opened = std::chrono::steady_clock::now();
        const FloodOutcome idle = FloodRequest("127.0.0.1", m_port, start, "", start.size());
        const auto open = std::chrono::steady_clock::now() - opened;
        EXPECT_TRUE(idle.connected) << start;
        EXPECT_TRUE(idle.reply.empty()) << start;
        EXPECT_LT(open, std::chrono::seconds(3) + kestrum::test::kTimeOutSlack)
            << start << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(open).count() << " ms";
    }
}

// Another local user floods the listener from a process of its own: 300 connections that send
// nothing and 40 that send their request a byte at a time, each opened again as soon as it is
// closed. The real redirect is still served, each time within 2 s, also when the browser sends
// it a moment after it has connected.
TEST_F(OAuth2CodeListenerTest, ARedirectIsServedUnderAFloodOfConnections)
{
    auto result = m_listener->ListenForCode(kState);
    ConnectionFlood flood("127.0.0.1", m_port, 300, 40);
    ASSERT_TRUE(flood.WaitUntilReady()) << "the flood never had all its connections";
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto start = std::chrono::steady_clock::now();
        const auto answer = Get(std::string("/?code=real&state=") + kEncodedState, "127.0.0.1",
                                std::chrono::milliseconds(attempt % 2 == 0 ? 0 : 300));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(answer, kDone) << "attempt " << attempt;
        EXPECT_LT(took, std::chrono::seconds(2))
            << "attempt " << attempt << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms";
    }
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"real");
}

TEST(RequestHead, WhatARedirectRequestIsAndIsNot)
{
    const auto get = ParseRequestHead("GET /?code=a&state=b HTTP/1.1\r\nHost: localhost:8888\r\nContent-Length: 0");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->request.method, "GET");
    EXPECT_EQ(get->request.target, "/?code=a&state=b");
    EXPECT_FALSE(get->announcesBody);
    for (const char* bodied :
         {"POST / HTTP/1.1\r\ncontent-length: 5", "POST / HTTP/1.1\r\nTransfer-Encoding:  chunked"})
        EXPECT_TRUE(ParseRequestHead(bodied).value().announcesBody) << bodied;
    for (const char* broken :
         {"", "GET", "GET /", "GET http://localhost/ HTTP/1.1", "GET / FTP/1.0", " / HTTP/1.1", "GET /a b HTTP/1.1"})
        EXPECT_FALSE(ParseRequestHead(broken)) << broken;
}

}  // namespace
