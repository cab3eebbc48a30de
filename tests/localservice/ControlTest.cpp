// The control interface: scripted replies, the log of received requests, data loading, and
// HTTPS with the generated certificate.
#include <gtest/gtest.h>

#include <future>

#include <cpprest/http_client.h>
#include <openssl/ssl.h>

#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/wait/Eventually.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;
using web::json::value;

// Each test gets its own LocalService and a ProtocolClient bound to it. Members are built in
// declaration order, so m_service exists before m_client's initializer takes it, and it is
// destroyed after the client.
class ControlTest : public ::testing::Test {
protected:
    LocalService m_service;
    ProtocolClient m_client{m_service};
};

TEST_F(ControlTest, ScriptedRepliesArePlayedInOrderPerOperation)
{
    // Two entries are queued for credentials/list and one for auth/preLogin, each with a delay of
    // 0 in the last field. The 500 status paired with a body that carries error 0 shows that
    // status and body come back exactly as scripted, neither derived from the other.
    m_service.QueueReply({"credentials/list", 500, "application/json", R"({"error":0,"certs":[]})", 0});
    m_service.QueueReply({"credentials/list", 200, "text/plain", "not json", 0});
    m_service.QueueReply({"auth/preLogin", 200, "application/json", R"({"error":3002,"tempLockoutDuration":7})", 0});

    // One body and an invented bearer serve all three list calls. The first two succeed with their
    // scripted replies, so scripted entries are returned without the service's own token check.
    const value body = ProtocolClient::Base();
    ProtocolReply reply = m_client.Post("credentials/list", body, "Bearer whatever");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.text, R"({"error":0,"certs":[]})");
    reply = m_client.Post("credentials/list", body, "Bearer whatever");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    EXPECT_EQ(reply.text, "not json");
    // The queue is used up: the real service answers again.
    EXPECT_EQ(m_client.Post("credentials/list", body, "Bearer whatever").Error(), 1002);

    // The preLogin entry is still waiting after the list queue ran dry, so each operation keeps
    // its own queue, consumed first in, first out.
    reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), "");
    EXPECT_EQ(reply.Error(), 3002);
    EXPECT_EQ(reply.json.at("tempLockoutDuration").as_integer(), 7);
}

TEST_F(ControlTest, DelayedRealReplyAndClearedScript)
{
    // An entry with no status, no content type and no body, but a 400 ms delay. The test expects
    // the service's real reply (error 0) after at least 400 ms, so such an entry delays the real
    // answer rather than replacing it.
    ScriptedReply slow{"auth/preLogin", std::nullopt, "", "", 400};
    m_service.QueueReply(slow);
    const auto started = std::chrono::steady_clock::now();
    const ProtocolReply reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), m_client.Channel());
    // The clock starts before Post, so the whole round trip is measured. Only a lower bound is
    // checked, since a loaded machine may be slower.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
    EXPECT_EQ(reply.Error(), 0) << reply.text;

    m_service.QueueReply({"auth/preLogin", 503, "text/plain", "busy", 0});
    // ClearScript drops the queued 503 before any request uses it, so the next preLogin gets the
    // service's own 200.
    m_service.ClearScript();
    EXPECT_EQ(m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), m_client.Channel()).status, 200);
}

TEST_F(ControlTest, HeldReplyWaitsForTheRelease)
{
    // The trailing true marks the entry as held. With no status, the real reply is produced but
    // kept back until ReleaseHeldReplies.
    m_service.QueueReply({"auth/preLogin", std::nullopt, "", "", 0, true});
    // The held call blocks until release, so it runs on its own thread through std::launch::async;
    // on the test thread it would never return.
    auto reply = std::async(std::launch::async, [this] {
        return m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), m_client.Channel());
    });
    // Waits until that request has reached the service. There is only one scripted entry, so if
    // the second Post arrived first it would be the one held and would block this thread.
    ASSERT_TRUE(m_service.WaitForRequestsTo("auth/preLogin"));
    // Other requests are served meanwhile.
    EXPECT_EQ(m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), m_client.Channel()).Error(), 0);
    // wait_for(0s) polls without blocking: the held call must still be pending after the other
    // request was answered.
    EXPECT_EQ(reply.wait_for(0s), std::future_status::timeout);
    m_service.ReleaseHeldReplies();
    // get() blocks until the release lets the held reply through.
    const ProtocolReply held = reply.get();
    EXPECT_EQ(held.Error(), 0) << held.text;
}

TEST_F(ControlTest, RequestLogHoldsMethodPathHeadersAndRawBody)
{
    // Empties the log so the size check below counts only the request sent here.
    m_service.ClearRequests();
    // The non-ASCII note checks that the log keeps the raw bytes and that Json() decodes them as
    // UTF-8.
    const std::string raw = R"({"lang":"VN","profile":"rssp-119.432-v2.0","note":"Tiếng Việt"})";
    // The request is built by hand with the cpprest client, so the test fixes the exact method,
    // path, headers and body that the log must reproduce.
    web::http::http_request request(web::http::methods::POST);
    request.set_request_uri("/rssp/v1/credentials/list");
    request.headers().add("Authorization", "Bearer abc");
    // A User-Agent made of JSON, with quotes and an empty value, checks that header values are
    // stored verbatim.
    request.headers().add("User-Agent", R"({"COMPUTER NAME":"pc","MAC":"","OS":"Linux"})");
    request.set_body(raw, "application/json");
    web::http::client::http_client_config config;
    config.set_timeout(kWaitLimit);
    web::http::client::http_client(m_service.BaseUrl(), config).request(request).get();

    const auto log = m_service.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/rssp/v1/credentials/list");
    // The header was sent as "Authorization" and is looked up in lower case, so Header matches
    // names regardless of case.
    EXPECT_EQ(log[0].Header("authorization"), "Bearer abc");
    EXPECT_EQ(log[0].Header("User-Agent"), R"({"COMPUTER NAME":"pc","MAC":"","OS":"Linux"})");
    EXPECT_EQ(log[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].body, raw);
    EXPECT_EQ(log[0].Json().at("note").as_string(), "Tiếng Việt");
    // RequestsTo takes the operation without the /rssp/v1/ prefix that the logged path carries.
    EXPECT_EQ(m_service.RequestsTo("credentials/list").size(), 1u);
    EXPECT_TRUE(m_service.RequestsTo("auth/login").empty());

    m_service.ClearRequests();
    EXPECT_TRUE(m_service.Requests().empty());
}

TEST_F(ControlTest, PasswordSignInArrivesWithBothValuesInOneHeader)
{
    m_client.SignIn("an.nguyen", "Demo@2024pw");
    const auto log = m_service.RequestsTo("auth/login");
    ASSERT_EQ(log.size(), 1u);
    const std::string authorization = log[0].Header("Authorization");
    // rfind at position 0 is a prefix test: the header must start with "SSL2 " and must also
    // contain ", Basic ", so both credentials travel in one Authorization header.
    EXPECT_EQ(authorization.rfind("SSL2 ", 0), 0u);
    EXPECT_NE(authorization.find(", Basic "), std::string::npos);
}

TEST_F(ControlTest, LoadedDataReplacesUsersAndSessions)
{
    // The sign-in happens before the load, so there is a live session that the load must drop.
    const std::string bearer = ProtocolClient::Bearer(m_client.SignIn("an.nguyen", "Demo@2024pw"));
    m_service.LoadData(value::parse(R"({"users": [{"user": "solo", "password": "Solo@2024pw",
        "twoFactorMethod": "NONE", "credentials": [{"credentialID": "solo-1", "passphrase": "Solo@pass1"}]}]})"));

    // The bearer from before the load now gets 1002, the same error an invented bearer gets, so
    // sessions were discarded along with the users.
    EXPECT_EQ(m_client.Post("credentials/list", ProtocolClient::Base(), bearer).Error(), 1002);
    EXPECT_THROW(m_client.SignIn("an.nguyen", "Demo@2024pw"), std::runtime_error);
    const std::string solo = ProtocolClient::Bearer(m_client.SignIn("solo", "Solo@2024pw"));
    const ProtocolReply list = m_client.Post("credentials/list", ProtocolClient::Base(), solo);
    ASSERT_EQ(list.json.at("certs").size(), 1u);
    EXPECT_EQ(list.json.at("certs").at(0).at("credentialID").as_string(), "solo-1");
    // Data() holds exactly the loaded set, one user, with nothing merged in from the previous
    // data.
    EXPECT_EQ(m_service.Data().at("users").size(), 1u);
}

TEST_F(ControlTest, InvalidDataIsRefusedAndChangesNothing)
{
    // Both loads throw: the first has a user with no "user" field, the second a user with two
    // credentials that share the ID "x".
    EXPECT_THROW(m_service.LoadData(value::parse(R"({"users": [{"password": "no name"}]})")), std::runtime_error);
    EXPECT_THROW(m_service.LoadData(value::parse(R"({"users": [{"user": "a", "credentials": [{"credentialID": "x"},
        {"credentialID": "x"}]}]})")),
                 std::runtime_error);
    // The previous data still signs in after both refusals, so a refused load leaves the data as
    // it was.
    EXPECT_NO_THROW(m_client.SignIn("an.nguyen", "Demo@2024pw"));
}

TEST_F(ControlTest, UnknownOperationAndWrongMethod)
{
    // "credentials/sign" is not served here (404). A GET on a POST operation gets 405. A JSON
    // string, not an object, as the login body gets 400.
    EXPECT_EQ(m_client.Post("credentials/sign", ProtocolClient::Base(), "").status, 404);
    EXPECT_EQ(m_client.Get("/rssp/v1/auth/login").status, 405);
    EXPECT_EQ(m_client.Post("auth/login", value::string("[]"), "").status, 400);
}

TEST(LocalServiceHttpsTest, ServesHttpsWithACertificateFromItsRoot)
{
    // OpenSSL is set up before the HTTP library's threads first use it, as the program's start-up
    // does: its clean-up at exit then runs after those threads have ended.
    ASSERT_EQ(OPENSSL_init_ssl(0, nullptr), 1);
    LocalService::Options options;
    options.https = true;
    LocalService service(options);
    // rfind at position 0 is a prefix test: the scheme must be https and the host the loopback
    // address, with whatever port the service chose.
    ASSERT_EQ(service.BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << service.BaseUrl();
    EXPECT_NE(service.TlsRootPem().find("BEGIN CERTIFICATE"), std::string::npos);

    ProtocolClient client(service);  // trusts the service's root
    const ProtocolReply reply = client.Post("auth/preLogin", client.PreLoginBody("an.nguyen"), client.Channel());
    EXPECT_EQ(reply.Error(), 0) << reply.text;

    // A client that trusts only the system's authorities refuses the certificate.
    web::http::client::http_client stranger(service.BaseUrl());
    // The handshake fails before any request is sent, so the choice of path makes no difference to
    // the outcome.
    EXPECT_THROW(stranger.request(web::http::methods::GET, "/control/health").get(), web::http::http_exception);
}

}  // namespace
}  // namespace kestrum::test
