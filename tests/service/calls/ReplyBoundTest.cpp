// Trust boundaries of the call pattern: a reply larger than any real one, of more values than any
// real one, or one that never ends, counts as no reply and leaves the memory as it was, however
// late the program reads it; a redirect is never followed, so the address it names receives
// nothing, neither the bearer token nor the channel value and password; every call gets its own
// reply, whatever interim replies come before it or bytes after it.
#include <cpprest/http_client.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LocalServiceSuite.h"
#include "ResidentMemory.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "service/BoundedReply.h"
#include "service/ServiceCall.h"
#include "service/ServiceClient.h"
#include "tests/support/hostile/LargeReplies.h"
#include "tests/support/hostile/MalformedReplies.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"

namespace {

using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;
using kestrum::test::ScriptedReply;

// Far above what a bounded read keeps (the bound and what is in flight), far below a flood.
constexpr std::uint64_t kFlatMemory = FlatGrowthBound(std::uint64_t{128} << 20);
// What one reply may make the program hold at the peak of its call, parsed, and once it has gone.
constexpr std::uint64_t kParsedPeak = FlatGrowthBound(std::uint64_t{96} * 1000 * 1000);
constexpr std::uint64_t kParsedHeld = FlatGrowthBound(std::uint64_t{16} * 1000 * 1000);

class ReplyBound : public LocalServiceSuite<> {
protected:
    void SetUp() override
    {
        m_service->ClearScript();
        m_service->ClearRequests();
    }
    void TearDown() override { SetServiceTimeoutForTesting(std::nullopt); }

    static ServiceCallResult CallList(ServiceClient& client, const ConfigData& settings)
    {
        RestClientContext context = MakeRestClientContext(settings);
        context.accessToken = u"the-bearer-token";
        return CallService(client, ServiceOperation::CredentialList, settings, context);
    }
    static ServiceCallResult CallList(const ConfigData& settings)
    {
        ServiceClient client;
        return CallList(client, settings);
    }

    void ExpectNoReplyShown(const ServiceCallResult& result)
    {
        EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
        const auto boxes = m_seams.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, BreakLongMessageText(GetLangText(1033, kErrorServiceUnreachable)));
    }

    SeamRecorder m_seams;
};

// What a kept-alive server answers to the `call`-th request it has: a reply that says which.
std::string NumberedReply(int call)
{
    return LoopbackHttpServer::KeptAliveResponse(200, "application/json",
                                                 "{\"error\":0,\"call\":" + std::to_string(call) + "}");
}

int CallNumber(const ServiceCallResult& result)
{
    return result.HasReply() ? result.reply.at("call").as_integer() : 0;
}

const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
const std::string kEarlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A server that sends at full speed and never ends its body, with status 200 or an error status
// (whose body is read for the log only).
TEST_F(ReplyBound, AnEndlessReplyIsCutOffAndCountsAsNoReply)
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                "Connection: close\r\n\r\n";
    for (const LoopbackHttpServer::Reply& endless :
         {LoopbackHttpServer::Endless("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"),
          LoopbackHttpServer::Endless("HTTP/1.1 500 Oops\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"),
          LoopbackHttpServer::Endless(chunked, {.chunked = true})}) {
        const std::string& head = endless.bytes;
        m_seams.Clear();
        LoopbackHttpServer flood([&](const RawRequest&) { return endless; });
        // Only a client that takes the whole flood waits this long.
        SetServiceTimeoutForTesting(std::chrono::seconds(30));
        const ResidentPeak memory;
        const auto result = CallList(SettingsFor(flood.BaseUrl() + "/rssp/v1/"));
        EXPECT_LT(memory.GrowthBytes(), kFlatMemory) << head;
        ExpectNoReplyShown(result);
        EXPECT_EQ(flood.Requests().size(), 1u) << head;
        // The connection was dropped long before the flood's end.
        EXPECT_LT(flood.EndlessBytesSent(), std::uint64_t{256} << 20) << head;
    }
}

// The HTTP library stops a body at the bound whatever the program's reader has taken of it: here
// the reader starts only once the library has ended the request, as on a loaded machine, and
// finds at most the bound waiting for it, then no reply. A library that took the flood would hold
// the whole cap for the reader.
TEST_F(ReplyBound, TheLibraryEndsABodyPastTheBoundBeforeItsReaderReads)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    LoopbackHttpServer::EndlessBody flood;
    // Far beyond the bound and what the sockets hold in flight.
    flood.capBytes = std::uint64_t{128} << 20;
    LoopbackHttpServer::EndlessBody chunks = flood;
    chunks.chunked = true;
    const std::vector<std::pair<std::string, LoopbackHttpServer::Reply>> rows = {
        {"without a length", LoopbackHttpServer::Endless(head + "\r\n", flood)},
        {"with a length past the bound",
         LoopbackHttpServer::Endless(head + "Content-Length: 100000000000\r\n\r\n", flood)},
        {"chunked", LoopbackHttpServer::Endless(head + "Transfer-Encoding: chunked\r\n\r\n", chunks)},
    };
    for (const auto& [name, reply] : rows) {
        LoopbackHttpServer server([&reply = reply](const RawRequest&) { return reply; });
        ServiceClient client;  // the library's client as the program configures it
        const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
        const RequestCancellation request(pplx::cancellation_token::none(), ServiceRequestTimeout());
        const web::http::http_response response = AwaitResponse(
            client.For(settings).request(web::http::methods::GET, "credentials/list", request.Token()), request);
        const pplx::task<web::http::http_response> ended = response.content_ready();
        ASSERT_TRUE(kestrum::test::Eventually([&] {
            return ended.is_done() || server.EndlessBytesSent() >= flood.capBytes;
        })) << name;
        if (!ended.is_done()) {
            ADD_FAILURE() << name << ": the library took the whole flood, " << server.EndlessBytesSent() << " bytes";
            continue;
        }
        EXPECT_THROW(ended.get(), web::http::http_exception) << name;
        EXPECT_LE(response.body().streambuf().in_avail(), kMaxReplyBytes) << name;
        bool noReply = false;
        try {
            noReply = ReadBoundedBody(response, kMaxReplyBytes, OverBound::Refuse, request).cut;
        } catch (const web::http::http_exception&) {
            noReply = true;
        }
        EXPECT_TRUE(noReply) << name;
    }
}

// Replies the HTTP library refuses as it reads them (a header block that never ends, a chunk size
// too large to hold or no size at all) end the call as no reply, at once, with the memory as it
// was.
TEST_F(ReplyBound, AMalformedReplyEndsAsNoReplyWithinItsTimeOut)
{
    constexpr auto kTimeOut = std::chrono::seconds(10);
    for (const auto& [name, reply] : kestrum::test::MalformedReplies("application/json")) {
        m_seams.Clear();
        LoopbackHttpServer server([&reply = reply](const RawRequest&) { return reply; });
        SetServiceTimeoutForTesting(kTimeOut);
        const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
        const LogTail log;
        const ResidentPeak memory;
        const auto start = std::chrono::steady_clock::now();
        const auto result = CallList(settings);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeOut + kestrum::test::kTimeOutSlack) << name;
        EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{64} << 20)) << name;
        ExpectNoReplyShown(result);
        EXPECT_TRUE(log.Contains("http_exception: ")) << name << "\n" << log.Text();
    }
}

// Chunked replies as servers send them (several chunks, a chunk extension, upper-case digits,
// one chunk as large as the bound) and a reply whose end is the connection's are read whole.
TEST_F(ReplyBound, WellFormedRepliesAreReadWhole)
{
    const std::string padding(kMaxReplyBytes - 20, 'x');
    const std::string whole = "{\"error\":0,\"pad\":\"" + padding + "\"}";
    ASSERT_EQ(whole.size(), kMaxReplyBytes);
    const auto hex = [](std::size_t size) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%zX", size);
        return std::string(digits);
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                "Connection: close\r\n\r\n";
    const std::string small = "{\"error\":0,\"pad\":\"xx\"}";
    struct Row {
        std::string name;
        std::string bytes;
        std::size_t padding;  // what the reply's "pad" holds
    };
    const std::vector<Row> rows = {
        {"chunks",
         chunked + "a;name=value\r\n" + small.substr(0, 10) + "\r\n" + hex(small.size() - 10) + "\r\n"
             + small.substr(10) + "\r\n0\r\n\r\n",
         2},
        {"one chunk as large as the bound", chunked + hex(whole.size()) + "\r\n" + whole + "\r\n0\r\n\r\n",
         padding.size()},
        {"until the connection closes",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + small, 2},
    };
    for (const Row& row : rows) {
        LoopbackHttpServer server([&row](const RawRequest&) { return row.bytes; });
        const auto result = CallList(SettingsFor(server.BaseUrl() + "/rssp/v1/"));
        ASSERT_TRUE(result.HasReply()) << row.name;
        EXPECT_EQ(result.reply.at("pad").as_string().size(), row.padding) << row.name;
    }
}

// A reply that comes one byte a second is never silent for long, yet it ends as no reply at the
// call's time-out, counted from the call's start, with the message a time-out gets.
TEST_F(ReplyBound, AReplyThatTricklesEndsAtTheTimeOut)
{
    // Its end, were the time-out not kept, comes long after the time-out and its slack.
    LoopbackHttpServer trickle([](const RawRequest&) { return LoopbackHttpServer::Trickle("application/json", 60); });
    constexpr auto kTimeOut = std::chrono::seconds(2);
    SetServiceTimeoutForTesting(kTimeOut);
    const ConfigData settings = SettingsFor(trickle.BaseUrl() + "/rssp/v1/");
    const LogTail log;
    const auto start = std::chrono::steady_clock::now();
    const auto result = CallList(settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeOut + kestrum::test::kTimeOutSlack);
    ExpectNoReplyShown(result);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(log.Contains("http_exception: Failed to read response body\r\n")) << log.Text();
}

TEST_F(ReplyBound, AReplyAnnouncedLargerThanTheBoundIsNotRead)
{
    ScriptedReply huge{"credentials/list", 200, "application/json", ""};
    huge.bodyBytes = 50u << 20;
    m_service->QueueReply(huge);
    const LogTail log;
    const ResidentPeak memory;
    const auto result = CallList(LocalServiceSettings(*m_service));
    EXPECT_LT(memory.GrowthBytes(), kFlatMemory);
    ExpectNoReplyShown(result);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(log.Contains("RESTful reply larger than 16777216 bytes: not read\r\n")) << log.Text();
}

// The bound is for replies larger than any real one: a reply just within it is read whole.
TEST_F(ReplyBound, AReplyJustWithinTheBoundIsRead)
{
    std::string body = "{\"error\":0,\"pad\":\"";
    body += std::string(kMaxReplyBytes - body.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), kMaxReplyBytes);
    m_service->QueueReply({"credentials/list", 200, "application/json", body});
    const auto result = CallList(LocalServiceSettings(*m_service));
    EXPECT_TRUE(result.HasReply());
    EXPECT_EQ(result.reply.at("pad").as_string().size(), kMaxReplyBytes - 20);
}

// A reply within the byte bound made of many small values would take many times its size once
// parsed (gigabytes): it counts as no reply, unparsed, with the memory as it was.
TEST_F(ReplyBound, AReplyOfMoreValuesThanAReplyHoldsCountsAsNoReply)
{
    struct Row {
        std::string name, contentType, body;
    };
    std::vector<Row> rows;
    for (auto& [name, body] : kestrum::test::ManySmallValues(kMaxReplyBytes))
        rows.push_back({name, "application/json", std::move(body)});
    // In UTF-16, which the library reads too.
    rows.push_back({"[0,0,...] in UTF-16", "application/json; charset=utf-16le",
                    kestrum::test::AsciiInUtf16(kestrum::test::ManySmallValues(kMaxReplyBytes / 2)[1].body)});
    for (const auto& [name, contentType, body] : rows) {
        m_seams.Clear();
        m_service->QueueReply({"credentials/list", 200, contentType, body});
        const LogTail log;
        const ResidentPeak memory;
        const auto result = CallList(LocalServiceSettings(*m_service));
        EXPECT_LT(memory.GrowthBytes(), kParsedPeak) << name;
        ExpectNoReplyShown(result);
        EXPECT_TRUE(
            log.Contains("RESTful reply of more than " + std::to_string(kMaxReplyValues) + " values: not read\r\n"))
            << name << "\n"
            << log.Text();
    }
}

// Replies of as many small values as a reply may hold, with a long text filling the byte bound,
// and the largest real reply, a list of 1,000 credentials each with its chain, are read; parsed,
// they keep the program's memory within its bounds at their peak and once they have gone.
TEST_F(ReplyBound, RepliesOfAsManyValuesAsAReplyHoldsAreRead)
{
    std::vector<kestrum::test::LargeReply> replies = kestrum::test::ManySmallValues(kMaxReplyBytes, kMaxReplyValues);
    replies.push_back({"1,000 credentials", kestrum::test::CredentialListWithChains(*m_service, 1000)});
    for (const auto& [name, body] : replies) {
        m_service->QueueReply({"credentials/list", 200, "application/json", body});
        const ResidentPeak memory;
        {
            const auto result = CallList(LocalServiceSettings(*m_service));
            ASSERT_TRUE(result.HasReply()) << name;
            const web::json::value& certs = result.reply.at("certs");
            EXPECT_GE(certs.size(), 1000u) << name;
            if (certs.is_array()) {
                EXPECT_EQ(result.response.certs.size(), certs.size()) << name;
            }
            if (name == "1,000 credentials") {
                EXPECT_EQ(certs.at(999).at("cert").at("certificates").size(), 3u);
            }
        }
        EXPECT_LT(memory.GrowthBytes(), kParsedPeak) << name;
        EXPECT_LT(memory.HeldBytes(), kParsedHeld) << name;
    }
}

// Latin-1 and UTF-16, which the library reads besides UTF-8, grow once converted to UTF-8 (to
// twice the bytes): a reply of the bound's size in them is read whole and right, and keeps the
// memory within the bounds of every reply, at its peak and once it has gone.
TEST_F(ReplyBound, RepliesInLatin1AndUtf16AreReadWithinTheBounds)
{
    for (auto& [name, contentType, body, padCharacter, padLength] :
         kestrum::test::OneTextInOtherCharsets(kMaxReplyBytes)) {
        std::string expected;
        expected.reserve(padCharacter.size() * padLength);
        for (std::size_t i = 0; i < padLength; ++i)
            expected += padCharacter;
        // Made before the call: the server's copy is no part of what the call holds.
        std::string reply = LoopbackHttpServer::Response(200, contentType, body);
        body = std::string();
        LoopbackHttpServer server([&reply](const RawRequest&) { return std::move(reply); });
        const ResidentPeak memory;
        {
            const auto result = CallList(SettingsFor(server.BaseUrl() + "/rssp/v1/"));
            ASSERT_TRUE(result.HasReply()) << name;
            const std::string& pad = result.reply.at("pad").as_string();
            EXPECT_EQ(pad.size(), expected.size()) << name;
            EXPECT_TRUE(pad == expected) << name;  // not printed: tens of MB
        }
        EXPECT_LT(memory.GrowthBytes(), kParsedPeak) << name;
        EXPECT_LT(memory.HeldBytes(), kParsedHeld) << name;
    }
}

// Every redirect status, to another loopback host: nothing reaches it, the call fails as a reply
// other than 200 does, and the log names where it pointed without its query.
TEST_F(ReplyBound, NoRedirectIsFollowed)
{
    LoopbackHttpServer elsewhere(
        [](const RawRequest&) { return LoopbackHttpServer::Response(200, "application/json", "{}"); },
        {.address = "127.0.0.2"});
    const std::string target = elsewhere.BaseUrl() + "/rssp/v1/taken?token=secret-query";
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const auto& [operation, path] : {std::pair{ServiceOperation::CredentialList, "credentials/list"},
                                              std::pair{ServiceOperation::Login, "auth/login"}}) {
            m_seams.Clear();
            ScriptedReply redirect{path, status, "text/html", "<a href=\"" + target + "\">moved</a>"};
            redirect.headers["Location"] = target;
            m_service->QueueReply(redirect);
            const LogTail log;
            const ConfigData settings = LocalServiceSettings(*m_service);
            RestClientContext context = MakeRestClientContext(settings);
            context.accessToken = u"the-bearer-token";
            context.user = u"an.nguyen";
            context.password = u"Demo@2024pw";
            const auto result = CallService(operation, settings, context);
            EXPECT_EQ(result.httpStatus, status) << path;
            ExpectNoReplyShown(result);
            EXPECT_TRUE(log.Contains(" " + std::to_string(status) + " ")) << log.Text();
            EXPECT_TRUE(log.Contains(" to " + elsewhere.BaseUrl() + "/rssp/v1/taken\r\n")) << log.Text();
            EXPECT_FALSE(log.Contains("secret-query")) << log.Text();
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests().front().head;
}

// Interim replies (1xx) before the reply, in a packet of their own or in one with it, are passed
// over: each call of a flow, on one kept connection, gets its own reply, not the one before.
TEST_F(ReplyBound, InterimRepliesArePassedOverAndEachCallGetsItsOwnReply)
{
    struct Row {
        std::string name;
        std::string interim;
        bool split;  // the reply after a pause, in a packet of its own
    };
    const std::vector<Row> rows = {
        {"100, then the reply", kContinue, true},
        {"103 with a header, then the reply", kEarlyHints, true},
        {"100 and 103 in one packet with the reply", kContinue + kEarlyHints, false},
        {"eight interim replies, then the reply", Repeated(kEarlyHints, 8), true},
    };
    for (const Row& row : rows) {
        std::atomic<int> calls{0};
        LoopbackHttpServer server(
            [&](const RawRequest&) {
                LoopbackHttpServer::Reply reply(row.interim);
                const std::string final = NumberedReply(++calls);
                if (row.split)
                    reply.later.push_back(final);
                else
                    reply.bytes += final;
                return reply;
            },
            {.idleDrop = kestrum::test::kWaitLimit});
        const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
        ServiceClient client;
        // Calls in a row until one goes on a kept connection: the library puts a connection back
        // in its pool a moment after the reply, so the call after it may still take a new one.
        int call = 0;
        while (server.Connections() == call && call < 10) {
            const auto result = CallList(client, settings);
            ++call;
            EXPECT_EQ(result.httpStatus, 200) << row.name << ", call " << call;
            EXPECT_EQ(CallNumber(result), call) << row.name;
        }
        EXPECT_LT(server.Connections(), call) << row.name;
        EXPECT_TRUE(m_seams.Boxes().empty()) << row.name;
    }
}

// A 101 that no call asked for, or more interim replies than a server has reason to send, end the
// call as no reply, and its connection with it: the flow's next call, on a new one, gets its own
// reply.
TEST_F(ReplyBound, AnUnaskedSwitchOrTooManyInterimRepliesEndTheCallAndItsConnection)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"nine interim replies", Repeated(kEarlyHints, 9)},
        {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n"},
    };
    for (const auto& [name, interim] : rows) {
        m_seams.Clear();
        std::atomic<int> calls{0};
        LoopbackHttpServer server(
            [&interim = interim, &calls](const RawRequest&) {
                const int call = ++calls;
                return (call == 1 ? interim : std::string()) + NumberedReply(call);
            },
            {.idleDrop = kestrum::test::kWaitLimit});
        const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
        ServiceClient client;
        const LogTail log;
        ExpectNoReplyShown(CallList(client, settings));
        EXPECT_TRUE(log.Contains("http_exception: ")) << name << "\n" << log.Text();
        EXPECT_EQ(CallNumber(CallList(client, settings)), 2) << name;
        EXPECT_EQ(server.Connections(), 2) << name;
    }
}

// A server that has had the request, as its interim reply shows, and then ends the kept connection
// has no reply for it: the call ends as no reply, and is not sent again on a new connection.
TEST_F(ReplyBound, ACallIsNotSentAgainAfterAnInterimReply)
{
    std::atomic<int> calls{0};
    LoopbackHttpServer server(
        [&](const RawRequest&) {
            const int call = ++calls;
            return call == 2 ? kContinue : NumberedReply(call);
        },
        {.idleDrop = std::chrono::milliseconds(500)});
    const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
    ServiceClient client;
    EXPECT_EQ(CallNumber(CallList(client, settings)), 1);
    ExpectNoReplyShown(CallList(client, settings));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Bytes a server sends after the reply, at once or a moment later (here a second reply), are no
// reply to the flow's next call: that call goes on a new connection and gets its own.
TEST_F(ReplyBound, WhatComesAfterAReplyIsNotTheNextCallsReply)
{
    for (const bool later : {false, true}) {
        std::atomic<int> calls{0};
        LoopbackHttpServer server(
            [&](const RawRequest&) {
                const int call = ++calls;
                LoopbackHttpServer::Reply reply(NumberedReply(call));
                if (call == 1 && later)
                    reply.later.push_back(NumberedReply(99));
                else if (call == 1)
                    reply.bytes += NumberedReply(99);
                return reply;
            },
            {.idleDrop = kestrum::test::kWaitLimit});
        const ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
        ServiceClient client;
        EXPECT_EQ(CallNumber(CallList(client, settings)), 1) << later;
        // All of it sent before the next call.
        ASSERT_TRUE(kestrum::test::Eventually([&] { return server.Answered() == 1; })) << later;
        EXPECT_EQ(CallNumber(CallList(client, settings)), 2) << later;
        EXPECT_EQ(server.Connections(), 2) << later;
    }
}

}  // namespace
