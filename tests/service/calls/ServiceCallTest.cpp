// The call pattern against the local signing service: what goes on the wire for every
// operation, and what becomes of each kind of reply.
#include <gtest/gtest.h>

#include <pplx/pplxtasks.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "LocalServiceSuite.h"
#include "core/LangText.h"
#include "core/LogText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "platform/ComputerName.h"
#include "platform/OsRelease.h"
#include "service/ChannelAuthorization.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "tests/service/GoldenOperations.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"

namespace {

using kestrum::test::LocalService;
using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;
using kestrum::test::ScriptedReply;

// The seams' events without their texts: "notice+", "notice-" and "box", in order.
std::vector<std::string> EventKinds(const std::vector<std::string>& events)
{
    // Other kinds pass through untouched, so a trace of {"notice+Working", "notice-", "box:wrong"}
    // becomes {"notice+", "notice-", "box"}. Only the "box:" prefix with its colon counts as a
    // box, and the result keeps the events' order and count.
    std::vector<std::string> kinds;
    for (const std::string& event : events)
        kinds.push_back(event.starts_with("notice+") ? "notice+" : event.starts_with("box:") ? "box" : event);
    return kinds;
}

std::string ExpectedUserAgent()
{
    // The tests compare this byte for byte with the User-Agent header the client sends. The keys'
    // spelling, their order and the lack of spaces all have to match what the client builds, or
    // every wire test fails.
    return "{\"COMPUTER NAME\":\"" + GetHostComputerName() + "\",\"MAC\":\"" + GetPrimaryMacAddress() + "\",\"OS\":\""
           + GetOsDisplayName() + "\"}";
}

// Tests built on this fixture share one local service through m_service, which Settings() also
// reads. SetUp and TearDown reset that shared state so that one test's queued replies, recorded
// requests or short time-out cannot leak into the next test.
class ServiceCallTest : public LocalServiceSuite<> {
protected:
    void SetUp() override
    {
        // Replies queued and not used by an earlier test would otherwise answer this test's calls,
        // and its old requests would skew the request counts asserted below.
        m_service->ClearScript();
        m_service->ClearRequests();
        SetServiceTimeoutForTesting(std::nullopt);
    }
    // This resets the time-out again after the test, so a test that shortened it and then failed
    // an assertion does not leave the short time-out in place.
    void TearDown() override { SetServiceTimeoutForTesting(std::nullopt); }

    // The settings are rebuilt on each call from the service's address. Worker threads can call
    // this without sharing a settings object.
    static ConfigData Settings() { return SettingsFor(m_service->ServiceUrl()); }

    // The token is a fixed value and not one the service issued. Each test that uses this helper
    // queues the reply it expects first, and the options pass through unchanged to CallService.
    ServiceCallResult CallCredentialList(const ServiceCallOptions& options = {})
    {
        RestClientContext context = MakeRestClientContext(Settings());
        context.accessToken = u"no-such-token";
        return CallService(ServiceOperation::CredentialList, Settings(), context, options);
    }

    // These tests read every text in language 1033, so the strings they expect are the ones the
    // call passes to its notices and boxes.
    static std::u16string Text(const char16_t* key) { return GetLangText(1033, key); }
    // A key's text as the message box receives it (long texts get their line break).
    static std::u16string Shown(const char16_t* key) { return BreakLongMessageText(Text(key)); }

    // This records the notices and message boxes the call would show, in the order they happen.
    // Events(), NoticeTexts() and Boxes() expose them. Each test gets a fresh fixture, so the
    // record starts empty.
    SeamRecorder m_seams;
};

// ---- the wire ------------------------------------------------------------------------------

class GoldenWire : public ServiceCallTest, public testing::WithParamInterface<golden::OperationCase> {};

// Each golden case makes one call with a fully filled context. The test checks the single request
// the service recorded against the case, and checks the status line the call writes to the log.
// showFailure is off so a failing case shows no box.
TEST_P(GoldenWire, RequestLineBodyAuthorizationAndUserAgent)
{
    const auto& c = GetParam();
    const LogTail log;
    ServiceCallOptions options;
    options.showFailure = false;
    const auto result = CallService(c.operation, Settings(), golden::FilledContext(), options);
    // A status of 0 is how the result reports that no HTTP reply came back at all.
    EXPECT_NE(result.httpStatus, 0) << "no HTTP reply";

    const auto requests = m_service->Requests();
    // SetUp cleared the recorded requests, so exactly one request here means the call sent once,
    // with no retry and no extra request.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, std::string("/rssp/v1/") + c.path);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.Header("Authorization"), c.authorization);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("User-Agent"), ExpectedUserAgent());

    const char* tag = DescribeOperation(c.operation).logTag;
    // An operation with a log tag logs, for example, tag "list" with status 200 as "RESTful return
    // {list}: 200". One without a tag falls back to "RESTful status_code: 200".
    const std::string line = tag ? "RESTful return {" + std::string(tag) + "}: " + std::to_string(result.httpStatus)
                                 : "RESTful status_code: " + std::to_string(result.httpStatus);
    EXPECT_TRUE(log.Contains(line + "\r\n")) << log.Text();
}

// The name generator turns each case's name into the test's name, so that name must be a valid
// gtest identifier.
INSTANTIATE_TEST_SUITE_P(All, GoldenWire, testing::ValuesIn(golden::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceCallTest, ClientInfoIsNullWhenNoMacWasFilled)
{
    // The context comes straight from the settings with no MAC filled in, which is why the body
    // carries "clientInfo":null instead of an object.
    RestClientContext context = MakeRestClientContext(Settings());
    ServiceCallOptions options;
    options.showFailure = false;
    // The logTag option replaces the operation's own tag in the log line, as the check on
    // "genLoginBody" below shows.
    options.logTag = "genLoginBody";
    const LogTail log;
    CallService(ServiceOperation::ChannelLogin, Settings(), context, options);
    const auto requests = m_service->RequestsTo("auth/login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body,
              "{\"clientInfo\":null,\"lang\":\"EN\",\"profile\":\"rssp-119.432-v2.0\",\"relyingParty\":\"EXTERNAL_RP\","
              "\"rememberMe\":true}");
    // The service's HTTP library trims the value; the raw wire test sees the exact bytes.
    EXPECT_EQ(requests[0].Header("Authorization"), "SSL2");
    EXPECT_TRUE(log.Contains("RESTful return {genLoginBody}: ")) << log.Text();
}

TEST(RawWire, ChannelAndBasicTravelAsOneHeaderLine)
{
    // The loopback server answers every request with 200 and "{}" and keeps the raw request.
    // Headers can then be seen as separate lines, which the local service's library would merge or
    // trim.
    LoopbackHttpServer server(
        [](const RawRequest&) { return LoopbackHttpServer::Response(200, "application/json", "{}"); });
    ConfigData settings = SettingsFor(server.BaseUrl() + "/rssp/v1/");
    const auto result = CallService(ServiceOperation::Login, settings, golden::FilledContext());
    EXPECT_TRUE(result.HasReply());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RawRequest& request = requests[0];
    EXPECT_EQ(request.RequestLine(), "POST /rssp/v1/auth/login HTTP/1.1");
    // A one-element vector proves there is a single Authorization header line. That line holds
    // both parts in this order: "SSL2 ", the channel value, a comma and a space, then the basic
    // value.
    EXPECT_EQ(request.HeaderValues("Authorization"),
              std::vector<std::string>{std::string("SSL2 ") + golden::kChannel + ", " + golden::kBasic});
    EXPECT_EQ(request.HeaderValues("User-Agent"), std::vector<std::string>{ExpectedUserAgent()});
    EXPECT_EQ(request.HeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    // Content-Length must equal the byte size of the body actually received, so a mismatch between
    // the declared and the sent length shows here.
    EXPECT_EQ(request.HeaderValues("Content-Length"), std::vector<std::string>{std::to_string(request.body.size())});
    EXPECT_EQ(request.body,
              "{\"clientInfo\":{\"macAddr\":\"02FC00000001\"},\"lang\":\"EN\",\"profile\":\"rssp-119.432-v2.0\","
              "\"relyingParty\":\"RP_CODE\",\"rememberMe\":true}");
}

// ---- the channel value as the service checks it ---------------------------------------------

TEST_F(ServiceCallTest, ServiceAcceptsTheChannelValueAndSignsIn)
{
    const ConfigData settings = LocalServiceSettings(*m_service);
    RestClientContext context = MakeRestClientContext(settings);
    context.user = u"an.nguyen";
    context.password = u"Demo@2024pw";
    context.channelAuthorization = BuildChannelAuthorization(settings);
    // This stops before calling if the builder returned nothing. Otherwise a sign-in failure would
    // be blamed on the service instead of on the channel value.
    ASSERT_FALSE(context.channelAuthorization.empty());
    const auto result = CallService(ServiceOperation::Login, settings, context);
    ASSERT_TRUE(result.HasReply());
    EXPECT_EQ(result.response.error, 0) << WideToUtf8(result.response.errorDescription);
    EXPECT_FALSE(result.response.accessToken.empty());
    EXPECT_GT(result.response.expiresIn, 0);
    EXPECT_FALSE(result.response.ownerInfo.fullName.empty());
}

TEST_F(ServiceCallTest, ServiceRefusesAnEmptyChannelValue)
{
    ConfigData settings = LocalServiceSettings(*m_service);
    // Setting the password to "00000000" makes BuildChannelAuthorization return an empty value, as
    // the check below requires.
    settings.restAPI.channel_p12_pw = "00000000";
    RestClientContext context = MakeRestClientContext(settings);
    context.user = u"an.nguyen";
    context.password = u"Demo@2024pw";
    // Whatever the builder writes to stderr while failing is captured and dropped, so it does not
    // clutter the test output.
    testing::internal::CaptureStderr();
    context.channelAuthorization = BuildChannelAuthorization(settings);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(context.channelAuthorization.empty());
    ServiceCallOptions options;
    options.showFailure = false;
    const auto result = CallService(ServiceOperation::Login, settings, context, options);
    // Sent all the same; the service's answer decides.
    EXPECT_EQ(m_service->RequestsTo("auth/login").size(), 1u);
    // The service may refuse at the HTTP level, giving no reply, or in the body. Only when a reply
    // came must it carry a non-zero error. No access token comes back in either case.
    if (result.HasReply()) {
        EXPECT_NE(result.response.error, 0);
    }
    EXPECT_TRUE(result.response.accessToken.empty());
}

// ---- replies -------------------------------------------------------------------------------

TEST_F(ServiceCallTest, EmptyObjectIsSuccessBehindTheWaitNotice)
{
    // Among the scripted reply's fields are the path it answers, the status, the content type and
    // the body. The reply is used by the next request to that path.
    m_service->QueueReply({"credentials/list", 200, "application/json", "{}", 0});
    const auto result = CallCredentialList();
    EXPECT_EQ(result.outcome, ServiceCallOutcome::Reply);
    EXPECT_EQ(result.httpStatus, 200);
    // "{}" has no error field, and it still reads as error 0, which means success.
    EXPECT_EQ(result.response.error, 0);
    EXPECT_TRUE(result.reply.is_object());
    EXPECT_EQ(EventKinds(m_seams.Events()), (std::vector<std::string>{"notice+", "notice-"}));
    EXPECT_EQ(m_seams.NoticeTexts(), (std::vector<std::u16string>{Text(kTextWorking), Text(kTextWorking)}));
    // Without this check, two empty notice texts would pass the comparison above.
    EXPECT_FALSE(Text(kTextWorking).empty());
}

TEST_F(ServiceCallTest, ReplyHeadersComeBackToTheCallerWhateverTheStatus)
{
    // A 503 makes the call's outcome NoReply, but the headers still reach the result. The content
    // type comes back verbatim, including its charset parameter.
    for (const int status : {200, 503}) {
        SCOPED_TRACE(status);
        m_service->QueueReply({"credentials/list", status, "application/json; charset=utf-8", "{}", 0});
        const auto result = CallCredentialList();
        EXPECT_EQ(result.httpStatus, status);
        EXPECT_EQ(result.headers.content_type(), "application/json; charset=utf-8");
    }
}

TEST_F(ServiceCallTest, ServiceErrorIsAReplyForTheFlowToBranchOn)
{
    m_service->QueueReply({"credentials/list", 200, "application/json",
                           R"({"error":3000,"errorDescription":"wrong","remainingCounter":2})", 0});
    const auto result = CallCredentialList();
    ASSERT_TRUE(result.HasReply());
    EXPECT_EQ(result.response.error, 3000);
    EXPECT_EQ(result.response.remainingCounter, 2);
    // A service error in the body raises no box during the call itself. Only ReportServiceError,
    // called by the flow, shows it.
    EXPECT_TRUE(m_seams.Boxes().empty());

    const LogTail log;
    ReportServiceError(1033, result.response);
    EXPECT_TRUE(log.Contains("Error: 3000. Message: wrong\r\n")) << log.Text();
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(m_seams.Boxes()[0].text, u"wrong");
    EXPECT_EQ(m_seams.Boxes()[0].caption, Text(kCaptionError));
    // MB_ICONMASK keeps only the icon bits of the style, so the check ignores the button and other
    // flags.
    EXPECT_EQ(m_seams.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
}

// The logged field lists substrings that must each appear somewhere in the log. Each is checked on
// its own, so they are not checked for order.
struct NoReplyCase {
    const char* name;
    ScriptedReply reply;
    std::vector<std::string> logged;
};

class NoReply : public ServiceCallTest, public testing::WithParamInterface<NoReplyCase> {};

TEST_P(NoReply, ShowsTheFailureTextOnceAfterTheNoticeClosed)
{
    const NoReplyCase& c = GetParam();
    m_service->QueueReply(c.reply);
    const LogTail log;
    const auto result = CallCredentialList();
    EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
    // On NoReply the parsed reply stays null and the response stays at its defaults, even when the
    // body held JSON such as {"error":0}.
    EXPECT_TRUE(result.reply.is_null());
    EXPECT_EQ(result.response.error, 0);
    for (const auto& line : c.logged)
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
    // The box comes only after the wait notice closed, and exactly one box is shown.
    EXPECT_EQ(EventKinds(m_seams.Events()), (std::vector<std::string>{"notice+", "notice-", "box"}));
    const auto boxes = m_seams.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Shown(kErrorServiceUnreachable));
    EXPECT_EQ(boxes[0].caption, Text(kCaptionError));
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONERROR);
}

// The cases cover a JSON value that is not an object, a JSON null, non-200 statuses whose JSON
// bodies are ignored, and a 200 reply whose non-JSON content type makes reading the body fail with
// an http_exception.
INSTANTIATE_TEST_SUITE_P(
    Replies, NoReply,
    testing::Values(
        NoReplyCase{"JsonArray",
                    {"credentials/list", 200, "application/json", "[{\"error\":0}]", 0},
                    {"RESTful return {list}: 200\r\n", "RESTful reply is not a JSON object: [{\"error\":0}]\r\n"}},
        NoReplyCase{
            "JsonNull", {"credentials/list", 200, "application/json", "null", 0}, {"RESTful return {list}: 200\r\n"}},
        NoReplyCase{"Status500WithJson",
                    {"credentials/list", 500, "application/json", "{\"error\":0}", 0},
                    {"RESTful return {list}: 500\r\n", "RESTful response: 500 ", "{\"error\":0}\r\n"}},
        NoReplyCase{"Status401",
                    {"credentials/list", 401, "application/json", "{\"error\":3005}", 0},
                    {"RESTful return {list}: 401\r\n", "RESTful response: 401 "}},
        NoReplyCase{"PlainTextWithStatus200",
                    {"credentials/list", 200, "text/plain", "{}", 0},
                    {"RESTful return {list}: 200\r\n", "http_exception: "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceCallTest, LongErrorBodiesAreLoggedBoundedWithoutHeaders)
{
    // The body is about 5010 bytes, far over what the log keeps of an error body.
    const std::string body = "{\"pad\":\"" + std::string(5000, 'x') + "\"}";
    m_service->QueueReply({"credentials/list", 502, "application/json", body, 0});
    const LogTail log;
    CallCredentialList();
    const std::string text = log.Text();
    const auto at = text.find("RESTful response: 502 ");
    ASSERT_NE(at, std::string::npos) << text;
    // If no line end follows, find returns npos, and substr then takes the rest of the text.
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    EXPECT_LT(line.size(), 1200u);
    EXPECT_NE(line.find("..."), std::string::npos);
    EXPECT_EQ(text.find("Content-Type"), std::string::npos);
    // No run of 1100 x characters may appear anywhere, so the body is not logged in full on some
    // other line either.
    EXPECT_EQ(text.find(std::string(1100, 'x')), std::string::npos);
}

// A reply's reason phrase is the peer's text: a long one goes into the log cut and marked, and
// the body after it keeps its place in the line.
TEST_F(ServiceCallTest, ALongReasonPhraseIsLoggedCut)
{
    const std::string reason(60000, 'r');
    // The server returns the raw reply text, status line included, so the reason phrase can be far
    // longer than any normal one.
    LoopbackHttpServer server([&reason](const RawRequest&) {
        const std::string body = "{\"error\":1}";
        return "HTTP/1.1 500 " + reason + "\r\nContent-Type: application/json\r\nContent-Length: "
               + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    });
    const LogTail log;
    RestClientContext context = MakeRestClientContext(Settings());
    context.accessToken = u"token";
    const auto result = CallService(ServiceOperation::CredentialList, SettingsFor(server.BaseUrl() + "/rssp/v1/"),
                                    context, ServiceCallOptions{});
    EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
    EXPECT_EQ(result.httpStatus, 500);
    const std::string text = log.Text();
    // The reason is cut to kLogTextCharacterLimit characters. The mark then gives the full 60000
    // bytes, and the body still follows after a single space.
    EXPECT_TRUE(log.Contains("RESTful response: 500 " + std::string(kLogTextCharacterLimit, 'r')
                             + "...[cut: 60000 bytes] {\"error\":1}\r\n"))
        << text.substr(0, 2000);
    EXPECT_LT(text.size(), 2 * kLogTextCharacterLimit) << text.substr(0, 2000);
}

// A long error body is read only as far as the log keeps it: its cut mark gives the body's
// length where it is known (announced by the reply, or the whole body arrived) and no figure
// where it is not, never the length of the part that was read.
TEST_F(ServiceCallTest, ALongBodyIsMarkedCutWithItsOwnLengthOrNone)
{
    struct Case {
        const char* name;
        std::size_t bodyBytes;
        const char* framing;  // the header that frames the body, if any
        std::string mark;
    };
    // The "short" case needs the limit to be at least 300, and the "arrived whole" case needs it
    // below 600. A 600-byte body that arrived whole still reports its own length of 600 in the
    // mark.
    const Case cases[] = {
        {"announced", 5010, "Content-Length", "...[cut: 5010 bytes]"},
        {"arrived whole", 600, "Content-Length", "...[cut: 600 bytes]"},
        {"ended by the connection's close", 5010, nullptr, "...[cut]"},
        {"in chunks", 5010, "Transfer-Encoding", "...[cut]"},
        {"short", 300, "Content-Length", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body(c.bodyBytes, 'b');
        LoopbackHttpServer server([&c, &body](const RawRequest&) {
            std::string reply =
                "HTTP/1.1 500 Failed\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
            // With no framing header the body ends only when the server closes the connection, so
            // its length is never known.
            if (c.framing == nullptr)
                return reply + "\r\n" + body;
            if (std::string(c.framing) == "Content-Length")
                return reply + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            char size[32];
            // A chunked body is sent as one chunk: its size in hex (5010 bytes gives "1392"), the
            // bytes, then the zero-size chunk that ends the body.
            std::snprintf(size, sizeof size, "%zx", body.size());
            return reply + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
        });
        const LogTail log;
        RestClientContext context = MakeRestClientContext(Settings());
        context.accessToken = u"token";
        const auto result = CallService(ServiceOperation::CredentialList, SettingsFor(server.BaseUrl() + "/rssp/v1/"),
                                        context, ServiceCallOptions{});
        EXPECT_EQ(result.httpStatus, 500);
        // The log keeps at most the limit's worth of the body. For the 300-byte case that is the
        // whole body, with no mark.
        const std::string kept(std::min(c.bodyBytes, kLogTextCharacterLimit), 'b');
        EXPECT_TRUE(log.Contains("RESTful response: 500 Failed " + kept + c.mark + "\r\n"))
            << log.Text().substr(0, 2000);
    }
}

struct ExceptionCase {
    const char* name;
    const char* body;
    const char* logged;
};

class ExceptionReply : public ServiceCallTest, public testing::WithParamInterface<ExceptionCase> {};

TEST_P(ExceptionReply, FailsTheCallWithTheExceptionText)
{
    m_service->QueueReply({"credentials/list", 200, "application/json", GetParam().body, 0});
    const LogTail log;
    ServiceCallOptions options;
    // On OtherException, exceptionTextKey picks the box's text. A text different from the default
    // one shows that the option is used.
    options.exceptionTextKey = kErrorSignOutFailed;
    const auto result = CallCredentialList(options);
    EXPECT_EQ(result.outcome, ServiceCallOutcome::OtherException);
    EXPECT_TRUE(log.Contains(GetParam().logged)) << log.Text();
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(m_seams.Boxes()[0].text, Shown(kErrorSignOutFailed));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExceptionReply,
    testing::Values(ExceptionCase{"NotFittingTheRecord", R"({"authModes":["PIN",5]})", "exception: "},
                    // Found by the fuzz target of replies: the parser's own exception, not a JSON one.
                    ExceptionCase{"UnpairedSurrogates", R"({"error":0,"marker":"\udbcc\udbcc"})",
                                  "exception: UTF-16 string has invalid low surrogate\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceCallTest, RenewalsShowTheirOwnNoReplyText)
{
    // A renewal is sent to auth/login, so this is where its scripted 500 reply is queued.
    m_service->QueueReply({"auth/login", 500, "application/json", "{}", 0});
    ServiceCallOptions options;
    // When no reply comes, noReplyTextKey replaces the unreachable-service text in the box.
    options.noReplyTextKey = kErrorSessionNotRenewed;
    RestClientContext context = MakeRestClientContext(Settings());
    context.refreshToken = u"refresh";
    const auto result = CallService(ServiceOperation::RefreshAccessToken, Settings(), context, options);
    EXPECT_FALSE(result.HasReply());
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(m_seams.Boxes()[0].text, Shown(kErrorSessionNotRenewed));
    EXPECT_FALSE(Text(kErrorSessionNotRenewed).empty());
}

TEST_F(ServiceCallTest, WithoutNoticeAndSilentFailureNothingIsShown)
{
    m_service->QueueReply({"credentials/info", 500, "application/json", "{}", 0});
    ServiceCallOptions options;
    // With both options off, a failed call leaves the recorder with no events at all.
    options.waitNotice = false;
    options.showFailure = false;
    RestClientContext context = MakeRestClientContext(Settings());
    const auto result = CallService(ServiceOperation::CredentialInfo, Settings(), context, options);
    EXPECT_FALSE(result.HasReply());
    EXPECT_TRUE(m_seams.Events().empty());
}

// The reply is held until the call has ended, as a whole one: no reply is the time-out's doing.
TEST_F(ServiceCallTest, HeldReplyWithAShortTimeoutFailsCleanly)
{
    // The last field holds the reply until ReleaseHeldReplies, so only the 300 ms time-out can end
    // the call.
    m_service->QueueReply({"credentials/list", 200, "application/json", "{}", 0, true});
    SetServiceTimeoutForTesting(std::chrono::milliseconds(300));
    const LogTail log;
    const auto result = CallCredentialList();
    // The held reply is released only after the call returned, and before the script is cleared
    // for the second call below.
    m_service->ReleaseHeldReplies();
    EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
    EXPECT_TRUE(log.Contains("http_exception: ")) << log.Text();
    EXPECT_EQ(EventKinds(m_seams.Events()), (std::vector<std::string>{"notice+", "notice-", "box"}));

    // The next call on the same service works again.
    SetServiceTimeoutForTesting(std::nullopt);
    m_service->ClearScript();
    m_service->QueueReply({"credentials/list", 200, "application/json", "{}", 0});
    EXPECT_TRUE(CallCredentialList().HasReply());
}

// A cancelled call shows no failure, even one its options would show, and drops a reply that
// arrives after the cancellation.
TEST_F(ServiceCallTest, CancelledCallEndsQuietly)
{
    struct Case {
        const char* name;
        bool held;             // the reply waits until the cancellation has come
        bool cancelledBefore;  // cancelled before the call starts
    };
    // In the first case, the canceller thread waits for the request to arrive and then cancels. In
    // the second case, the token is cancelled before the call and the thread does nothing.
    for (const Case c : {Case{"cancelled while waiting", true, false}, Case{"cancelled before", false, true}}) {
        SCOPED_TRACE(c.name);
        m_service->ClearScript();
        ScriptedReply reply{"credentials/list", 200, "application/json", R"({"error":0,"certs":[]})", 0};
        reply.hold = c.held;
        m_service->QueueReply(reply);
        pplx::cancellation_token_source cancel;
        if (c.cancelledBefore)
            cancel.cancel();
        ServiceCallOptions options;
        options.waitNotice = false;
        options.cancellation = cancel.get_token();
        // WaitForRequestsTo returns false if no request arrives. The token is then never
        // cancelled, and the outcome check below fails instead of the test hanging.
        std::thread canceller([&] {
            if (c.held && m_service->WaitForRequestsTo("credentials/list"))
                cancel.cancel();
        });
        const kestrum::test::HeldReplyGuard guard(*m_service);
        const LogTail log;
        const auto result = CallCredentialList(options);
        canceller.join();
        // The guard must still be unreleased after the call returned. The cancellation, not a
        // released reply, ended the call.
        EXPECT_FALSE(guard.Released());
        m_service->ReleaseHeldReplies();
        // Clearing the requests makes the next case's WaitForRequestsTo wait for its own request,
        // not react to this one.
        m_service->ClearRequests();
        EXPECT_EQ(result.outcome, ServiceCallOutcome::Cancelled);
        EXPECT_FALSE(result.HasReply());
        EXPECT_TRUE(m_seams.Events().empty());  // the failure box of the options did not show
        if (c.held) {
            EXPECT_TRUE(log.Contains("http_exception: ")) << log.Text();
        }
    }
}

TEST_F(ServiceCallTest, UnreachableServiceShowsTheFailureTextOnce)
{
    const int port = kestrum::test::FreeLoopbackPort();
    const ConfigData settings = SettingsFor("http://127.0.0.1:" + std::to_string(port) + "/rssp/v1/");
    const LogTail log;
    const auto result = CallService(ServiceOperation::CredentialList, settings, MakeRestClientContext(settings));
    EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_EQ(log.Count("http_exception: "), 1u) << log.Text();
    EXPECT_EQ(EventKinds(m_seams.Events()), (std::vector<std::string>{"notice+", "notice-", "box"}));
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(m_seams.Boxes()[0].text, Shown(kErrorServiceUnreachable));
}

TEST_F(ServiceCallTest, AddressThatDoesNotParseTakesTheExceptionPath)
{
    const ConfigData settings = SettingsFor("not a url at all");
    ServiceCallOptions options;
    options.exceptionTextKey = kErrorSignOutFailed;
    const LogTail log;
    const auto result = CallService(ServiceOperation::Revoke, settings, MakeRestClientContext(settings), options);
    EXPECT_EQ(result.outcome, ServiceCallOutcome::OtherException);
    EXPECT_TRUE(log.Contains("exception: ")) << log.Text();
    EXPECT_EQ(EventKinds(m_seams.Events()), (std::vector<std::string>{"box"}));
    EXPECT_EQ(m_seams.Boxes()[0].text, Shown(kErrorSignOutFailed));
}

// ---- threads -------------------------------------------------------------------------------

TEST_F(ServiceCallTest, InstalledWaiterRunsItsLoopUntilTheReplyIsIn)
{
    // Held until the loop has turned a few times while the service held it.
    m_service->QueueReply({"credentials/list", 200, "application/json", R"({"error":0,"certs":[]})", 0, true});
    // turns is incremented inside the waiter's loop, and the test reads it afterwards with load().
    std::atomic<int> turns{0};
    bool released = false;
    bool inBeforeTheRelease = false;
    // The waiter gets a function that registers a callback to run once the reply is in. Returning
    // true tells the call that the waiter did the waiting itself.
    InstallReplyWaiter([&](const std::function<void(std::function<void()>)>& whenReplied) {
        const auto done = std::make_shared<std::atomic<bool>>(false);
        whenReplied([done] { *done = true; });
        // Stands for a local event loop, which turns until the reply is in.
        EXPECT_TRUE(kestrum::test::Eventually([&] {
            if (++turns >= 5 && !released && !m_service->RequestsTo("credentials/list").empty()) {
                // This records whether the reply was already in before the release. It must be
                // false, which proves the loop really waited on a held reply.
                inBeforeTheRelease = done->load();
                m_service->ReleaseHeldReplies();
                released = true;
            }
            return done->load();
        }));
        return true;
    });
    const auto result = CallCredentialList();
    // The waiter stays installed until removed, so each test that installs one must reset it to
    // nullptr before it ends.
    InstallReplyWaiter(nullptr);
    EXPECT_TRUE(result.HasReply());
    EXPECT_FALSE(inBeforeTheRelease);
    EXPECT_GE(turns.load(), 5);
}

TEST_F(ServiceCallTest, WaiterThatDeclinesLeavesTheCallBlocking)
{
    m_service->QueueReply({"credentials/list", 200, "application/json", "{}", 100});
    int asked = 0;
    // The waiter declines each time it is asked. The call then waits on its own for each of its
    // three steps, and the reply still comes through.
    InstallReplyWaiter([&](const auto&) {
        ++asked;
        return false;
    });
    const auto result = CallCredentialList();
    InstallReplyWaiter(nullptr);
    EXPECT_TRUE(result.HasReply());
    EXPECT_EQ(asked, 3);  // once for each step: the reply's head, its body's bytes, its end
}

TEST_F(ServiceCallTest, CallsFromSeveralWorkerThreadsAtOnce)
{
    std::vector<std::thread> workers;
    std::atomic<int> replies{0};
    for (int i = 0; i < 4; ++i) {
        // Four threads call at the same time with Quiet() options. A thread counts a reply
        // whenever any HTTP status came back.
        workers.emplace_back([&] {
            RestClientContext context = MakeRestClientContext(Settings());
            const auto result = CallService(ServiceOperation::ChannelLogin, Settings(), context, Quiet());
            if (result.httpStatus != 0)
                ++replies;
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(replies.load(), 4);
    // SetUp cleared the recorded requests, so all four sign-ins must have reached the service,
    // with none lost or merged.
    EXPECT_EQ(m_service->RequestsTo("auth/login").size(), 4u);
}

}  // namespace
