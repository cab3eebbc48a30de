// The control interface: scripted replies, the log of received requests, data loading, and
// HTTPS with the generated certificate.
#include <gtest/gtest.h>

#include <future>

#include <cpprest/http_client.h>
#include <openssl/ssl.h>

#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;
using web::json::value;

class ControlTest : public ::testing::Test {
protected:
    LocalService service_;
    ProtocolClient client_{service_};
};

TEST_F(ControlTest, ScriptedRepliesArePlayedInOrderPerOperation) {
    service_.QueueReply({"credentials/list", 500, "application/json", R"({"error":0,"certs":[]})", 0});
    service_.QueueReply({"credentials/list", 200, "text/plain", "not json", 0});
    service_.QueueReply({"auth/preLogin", 200, "application/json", R"({"error":3002,"tempLockoutDuration":7})", 0});

    const value body = ProtocolClient::Base();
    ProtocolReply reply = client_.Post("credentials/list", body, "Bearer whatever");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.text, R"({"error":0,"certs":[]})");
    reply = client_.Post("credentials/list", body, "Bearer whatever");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    EXPECT_EQ(reply.text, "not json");
    // The queue is used up: the real service answers again.
    EXPECT_EQ(client_.Post("credentials/list", body, "Bearer whatever").Error(), 1002);

    reply = client_.Post("auth/preLogin", client_.PreLoginBody("an.nguyen"), "");
    EXPECT_EQ(reply.Error(), 3002);
    EXPECT_EQ(reply.json.at("tempLockoutDuration").as_integer(), 7);
}

TEST_F(ControlTest, DelayedRealReplyAndClearedScript) {
    ScriptedReply slow{"auth/preLogin", std::nullopt, "", "", 400};
    service_.QueueReply(slow);
    const auto started = std::chrono::steady_clock::now();
    const ProtocolReply reply = client_.Post("auth/preLogin", client_.PreLoginBody("an.nguyen"), client_.Channel());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
    EXPECT_EQ(reply.Error(), 0) << reply.text;

    service_.QueueReply({"auth/preLogin", 503, "text/plain", "busy", 0});
    service_.ClearScript();
    EXPECT_EQ(client_.Post("auth/preLogin", client_.PreLoginBody("an.nguyen"), client_.Channel()).status, 200);
}

TEST_F(ControlTest, HeldReplyWaitsForTheRelease) {
    service_.QueueReply({"auth/preLogin", std::nullopt, "", "", 0, true});
    auto reply = std::async(std::launch::async, [this] {
        return client_.Post("auth/preLogin", client_.PreLoginBody("an.nguyen"), client_.Channel());
    });
    ASSERT_TRUE(service_.WaitForRequestsTo("auth/preLogin"));
    // Other requests are served meanwhile.
    EXPECT_EQ(client_.Post("auth/preLogin", client_.PreLoginBody("an.nguyen"), client_.Channel()).Error(), 0);
    EXPECT_EQ(reply.wait_for(0s), std::future_status::timeout);
    service_.ReleaseHeldReplies();
    const ProtocolReply held = reply.get();
    EXPECT_EQ(held.Error(), 0) << held.text;
}

TEST_F(ControlTest, RequestLogHoldsMethodPathHeadersAndRawBody) {
    service_.ClearRequests();
    const std::string raw = R"({"lang":"VN","profile":"rssp-119.432-v2.0","note":"Tiếng Việt"})";
    web::http::http_request request(web::http::methods::POST);
    request.set_request_uri("/rssp/v1/credentials/list");
    request.headers().add("Authorization", "Bearer abc");
    request.headers().add("User-Agent", R"({"COMPUTER NAME":"pc","MAC":"","OS":"Linux"})");
    request.set_body(raw, "application/json");
    web::http::client::http_client(service_.BaseUrl()).request(request).get();

    const auto log = service_.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/rssp/v1/credentials/list");
    EXPECT_EQ(log[0].Header("authorization"), "Bearer abc");
    EXPECT_EQ(log[0].Header("User-Agent"), R"({"COMPUTER NAME":"pc","MAC":"","OS":"Linux"})");
    EXPECT_EQ(log[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].body, raw);
    EXPECT_EQ(log[0].Json().at("note").as_string(), "Tiếng Việt");
    EXPECT_EQ(service_.RequestsTo("credentials/list").size(), 1u);
    EXPECT_TRUE(service_.RequestsTo("auth/login").empty());

    service_.ClearRequests();
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(ControlTest, PasswordSignInArrivesWithBothValuesInOneHeader) {
    client_.SignIn("an.nguyen", "Demo@2024pw");
    const auto log = service_.RequestsTo("auth/login");
    ASSERT_EQ(log.size(), 1u);
    const std::string authorization = log[0].Header("Authorization");
    EXPECT_EQ(authorization.rfind("SSL2 ", 0), 0u);
    EXPECT_NE(authorization.find(", Basic "), std::string::npos);
}

TEST_F(ControlTest, LoadedDataReplacesUsersAndSessions) {
    const std::string bearer = ProtocolClient::Bearer(client_.SignIn("an.nguyen", "Demo@2024pw"));
    service_.LoadData(value::parse(R"({"users": [{"user": "solo", "password": "Solo@2024pw",
        "twoFactorMethod": "NONE", "credentials": [{"credentialID": "solo-1", "passphrase": "Solo@pass1"}]}]})"));

    EXPECT_EQ(client_.Post("credentials/list", ProtocolClient::Base(), bearer).Error(), 1002);
    EXPECT_THROW(client_.SignIn("an.nguyen", "Demo@2024pw"), std::runtime_error);
    const std::string solo = ProtocolClient::Bearer(client_.SignIn("solo", "Solo@2024pw"));
    const ProtocolReply list = client_.Post("credentials/list", ProtocolClient::Base(), solo);
    ASSERT_EQ(list.json.at("certs").size(), 1u);
    EXPECT_EQ(list.json.at("certs").at(0).at("credentialID").as_string(), "solo-1");
    EXPECT_EQ(service_.Data().at("users").size(), 1u);
}

TEST_F(ControlTest, InvalidDataIsRefusedAndChangesNothing) {
    EXPECT_THROW(service_.LoadData(value::parse(R"({"users": [{"password": "no name"}]})")), std::runtime_error);
    EXPECT_THROW(service_.LoadData(value::parse(R"({"users": [{"user": "a", "credentials": [{"credentialID": "x"},
        {"credentialID": "x"}]}]})")), std::runtime_error);
    EXPECT_NO_THROW(client_.SignIn("an.nguyen", "Demo@2024pw"));
}

TEST_F(ControlTest, UnknownOperationAndWrongMethod) {
    EXPECT_EQ(client_.Post("credentials/sign", ProtocolClient::Base(), "").status, 404);
    EXPECT_EQ(client_.Get("/rssp/v1/auth/login").status, 405);
    EXPECT_EQ(client_.Post("auth/login", value::string("[]"), "").status, 400);
}

TEST(LocalServiceHttpsTest, ServesHttpsWithACertificateFromItsRoot) {
    // OpenSSL is set up before the HTTP library's threads first use it, as the program's start-up
    // does: its clean-up at exit then runs after those threads have ended.
    ASSERT_EQ(OPENSSL_init_ssl(0, nullptr), 1);
    LocalService::Options options;
    options.https = true;
    LocalService service(options);
    ASSERT_EQ(service.BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << service.BaseUrl();
    EXPECT_NE(service.TlsRootPem().find("BEGIN CERTIFICATE"), std::string::npos);

    ProtocolClient client(service);  // trusts the service's root
    const ProtocolReply reply = client.Post("auth/preLogin", client.PreLoginBody("an.nguyen"), client.Channel());
    EXPECT_EQ(reply.Error(), 0) << reply.text;

    // A client that trusts only the system's authorities refuses the certificate.
    web::http::client::http_client stranger(service.BaseUrl());
    EXPECT_THROW(stranger.request(web::http::methods::GET, "/control/health").get(), web::http::http_exception);
}

}  // namespace
}  // namespace kestrum::test
