// The redirect listener alone: what it takes from a redirect, what it refuses, that only the
// first redirect decides and other requests decide nothing; that it is the only listener on its
// port, on every loopback address; and that a request larger than a redirect costs it nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "FloodClient.h"
#include "ResidentMemory.h"
#include "SignInTestSupport.h"
#include "core/TextConversion.h"
#include "signin/OAuth2CodeListener.h"
#include "signin/RedirectQuery.h"

namespace {

constexpr char kState[] = "st+ate/1";
constexpr char kEncodedState[] = "st%2Bate%2F1";

// A socket listening on a loopback address and port; -1 when the address or port cannot be had.
int ListenOn(const std::string& address, int port)
{
    const bool v6 = address == "::1";
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in4{};
    sockaddr_in6 in6{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
    ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
    // As a server of another user would: a port left waiting by earlier connections is no hindrance.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    const sockaddr* bound = v6 ? reinterpret_cast<const sockaddr*>(&in6) : reinterpret_cast<const sockaddr*>(&in4);
    if (fd < 0 || ::bind(fd, bound, v6 ? sizeof in6 : sizeof in4) != 0 || ::listen(fd, 4) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool HasIpv6Loopback()
{
    const int fd = ListenOn("::1", 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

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

    // Status and body of a GET to the listener, on one of its addresses.
    std::pair<int, std::string> Get(const std::string& pathAndQuery, const std::string& address = "127.0.0.1")
    {
        const std::string head = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        const FloodOutcome exchange = FloodRequest(address, m_port, head, "", head.size());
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

TEST_F(OAuth2CodeListenerTest, ARedirectWithoutCodeOrWithAnotherStateFails)
{
    const std::string state = std::string("&state=") + kEncodedState;
    for (const std::string& request : std::vector<std::string>{
             "/?code=x&state=other", "/?code=x&state=st%2Bate/1x", "/?state=" + std::string(kEncodedState),
             "/?code=" + state, "/?error=access_denied&code=x" + state,
             "/?code=%FF%FE" + state,          // not UTF-8
             "/?code=x&state=st%2Bate%2F%C3",  // a state cut in the middle of a character
             "/?code=%G1" + state,             // a broken escape
             "/?code=%2" + state,
             "/?code=a&code=b" + state,    // which one?
             "/?code=x&state=st+ate%2F1",  // "+" is a blank, not the plus sign sent
         }) {
        SetUp();
        auto result = m_listener->ListenForCode(kState);
        EXPECT_EQ(Get(request), kReject) << request;
        EXPECT_FALSE(result.get()) << request;
        EXPECT_EQ(m_browserEnds, 1) << request;  // the browser has nothing more to show
        EXPECT_TRUE(m_listener->Received().code.empty()) << request;
    }
}

// A sign-on without a state would take any code: an empty state is never matched.
TEST_F(OAuth2CodeListenerTest, AnEmptyStateIsNeverMatched)
{
    for (const std::string request : {"/?code=forged&state=", "/?code=forged"}) {
        SetUp();
        auto result = m_listener->ListenForCode("");
        EXPECT_EQ(Get(request), kReject) << request;
        EXPECT_FALSE(result.get()) << request;
        EXPECT_TRUE(m_listener->Received().code.empty()) << request;
    }
}

TEST_F(OAuth2CodeListenerTest, RequestsThatCarryNoRedirectDecideNothing)
{
    Get(std::string("/?code=early&state=") + kEncodedState);  // before the session listens
    auto result = m_listener->ListenForCode(kState);
    for (const std::string request : {"/favicon.ico", "/other?code=x&state=st%2Bate%2F1", "/"})
        EXPECT_EQ(Get(request), kReject) << request;
    EXPECT_FALSE(result.is_done());
    EXPECT_EQ(m_browserEnds, 0);
    EXPECT_EQ(Get(std::string("/?code=late&state=") + kEncodedState), kDone);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"late");
}

TEST_F(OAuth2CodeListenerTest, OnlyTheFirstRedirectDecidesAndAReloadIsAnsweredAlike)
{
    auto result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get(std::string("/?code=second&state=") + kEncodedState), kDone);
    EXPECT_EQ(Get("/?code=third&state=other"), kReject);
    m_listener->Abandon();  // the browser closed afterwards
    EXPECT_TRUE(result.get());
    EXPECT_EQ(m_listener->Received().code, u"first");
    EXPECT_EQ(m_browserEnds, 1);

    SetUp();
    result = m_listener->ListenForCode(kState);
    EXPECT_EQ(Get("/?code=x&state=other"), kReject);
    EXPECT_EQ(Get(std::string("/?code=first&state=") + kEncodedState), kDone);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(m_listener->Received().code.empty());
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
    if (!HasIpv6Loopback())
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
        if (address == "::1" && !HasIpv6Loopback())
            continue;
        m_listener.reset();
        const int held = ListenOn(address, m_port);
        ASSERT_GE(held, 0) << address << ": " << std::strerror(errno);
        const OAuth2CodeListener listener(web::uri(Uri()), Config(), [] {});
        EXPECT_FALSE(listener.IsOpen()) << address;
        ::close(held);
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
