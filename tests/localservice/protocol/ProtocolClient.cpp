/*
 * Sends the tests' requests to the local service and turns each reply into a ProtocolReply holding
 * status, content type, text and parsed JSON. POST operations go under "/rssp/v1/", while Get
 * takes any path as given. The body builders start from Base, which sets lang and profile. SignIn
 * chains LoginBody, a channel-plus-Basic header and Post, and fails on any refusal, so Bearer can
 * then read the access token from its reply.
 */
#include "tests/localservice/protocol/ProtocolClient.h"

#include <stdexcept>

#include <cpprest/http_client.h>
#include <openssl/sha.h>

#include "tests/localservice/protocol/ChannelValue.h"
#include "tests/support/wait/Eventually.h"

namespace kestrum::test {

using web::json::value;
namespace http = web::http;

namespace {

ProtocolReply Send(const LocalService& service, http::http_request request)
{
    http::client::http_client_config config;
    config.set_timeout(kWaitLimit);
    // Over https, the service's certificate is checked against the service's own test root, loaded
    // into each connection's TLS context. The path is captured by value for the callback.
    if (service.BaseUrl().rfind("https", 0) == 0) {
        const std::string root = service.TlsRootFile().string();
        config.set_ssl_context_callback([root](boost::asio::ssl::context& c) { c.load_verify_file(root); });
    }
    http::client::http_client client(service.BaseUrl(), config);
    // Blocks until the reply arrives or kWaitLimit passes.
    http::http_response response = client.request(request).get();
    ProtocolReply reply;
    reply.status = response.status_code();
    reply.contentType = response.headers().content_type();
    // true reads the body as UTF-8 whatever content type the reply declares.
    reply.text = response.extract_utf8string(true).get();
    try {
        reply.json = value::parse(reply.text);
    } catch (const web::json::json_exception&) {
        // A body that is not JSON leaves null, which Error then reports as -1.
        reply.json = value::null();
    }
    return reply;
}

}  // namespace

int ProtocolReply::Error() const
{
    // Also -1 when the body is not an object or when "error" is not an integer.
    return json.is_object() && json.has_integer_field("error") ? json.at("error").as_integer() : -1;
}

ProtocolReply ProtocolClient::Post(const std::string& operation, const value& body,
                                   const std::string& authorization) const
{
    // The JSON is serialised here, and the request itself goes through PostText.
    return PostText(operation, body.serialize(), authorization);
}

ProtocolReply ProtocolClient::PostText(const std::string& operation, const std::string& body,
                                       const std::string& authorization) const
{
    http::http_request request(http::methods::POST);
    request.set_request_uri("/rssp/v1/" + operation);
    // An empty authorization sends no header at all, so a test can see how the service answers a
    // missing one.
    if (!authorization.empty())
        request.headers().add("Authorization", authorization);
    // The content type is JSON even when the text is not, which lets tests send malformed bodies.
    request.set_body(body, "application/json");
    return Send(m_service, request);
}

ProtocolReply ProtocolClient::Get(const std::string& pathAndQuery) const
{
    http::http_request request(http::methods::GET);
    // Taken as it is, without the "/rssp/v1/" prefix and without any Authorization header.
    request.set_request_uri(pathAndQuery);
    return Send(m_service, request);
}

std::string ProtocolClient::Channel() const
{
    // Stamped with the current time on each call, so every value is fresh.
    return ChannelAuthorization(m_service.RelyingParty());
}

std::string ProtocolClient::ChannelAndBasic(const std::string& user, const std::string& password,
                                            const std::string& userType) const
{
    // Both schemes go in one Authorization header, separated by a comma.
    return Channel() + ", " + BasicAuthorization(userType, user, password);
}

value ProtocolClient::Base(const value& extra)
{
    value v = extra;
    // Set after the copy, so these two always override the same members in extra.
    v["lang"] = value::string("EN");
    v["profile"] = value::string("rssp-119.432-v2.0");
    return v;
}

value ProtocolClient::PreLoginBody(const std::string& user, const std::string& userType, bool ssoInfo) const
{
    value v = Base();
    v["relyingParty"] = value::string(m_service.RelyingParty().code);
    v["user"] = value::string(user);
    v["userType"] = value::string(userType);
    // With false, the member is left out rather than sent as false.
    if (ssoInfo)
        v["ssoInfo"] = value::boolean(true);
    return v;
}

value ProtocolClient::LoginBody() const
{
    value v = Base();
    value info = value::object();
    info["macAddr"] = value::string("0A1B2C3D4E5F");
    v["clientInfo"] = info;
    v["relyingParty"] = value::string(m_service.RelyingParty().code);
    v["rememberMe"] = value::boolean(true);
    return v;
}

value ProtocolClient::ApprovalBlock()
{
    // A 32-byte digest, as the sign-in sends it with the SHA-256 identifier.
    const std::string challenge = "0a05030f0b0d01090c0208060e040007";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest);
    value n = value::object();
    n["hashAlgorithmOID"] = value::string("2.16.840.1.101.3.4.2.1");
    // The 32-byte digest gives 44 base64 characters.
    n["hashes"] = value::string(Base64(std::string(reinterpret_cast<char*>(digest), sizeof digest)));
    n["message"] = value::string("Do you wish to authorize?");
    n["messageCaption"] = value::string("Kestrum");
    n["notificationMessage"] = value::string("Do you wish to authorize?");
    // A JSON text carried as a string value, not as a nested object.
    n["rpName"] = value::string("{\"COMPUTER NAME\":\"test\",\"MAC\":\"0A1B2C3D4E5F\",\"OS\":\"Linux\"}");
    n["scaIdentity"] = value::string("Kestrum");
    n["validityPeriod"] = value::number(300);
    n["vcEnabled"] = value::boolean(true);
    return n;
}

value ProtocolClient::SignIn(const std::string& user, const std::string& password, const std::string& userType) const
{
    const ProtocolReply reply = Post("auth/login", LoginBody(), ChannelAndBasic(user, password, userType));
    // A reply without an integer "error" gives -1 and so also counts as a failure.
    if (reply.status != 200 || reply.Error() != 0)
        throw std::runtime_error("sign-in failed: " + reply.text);
    return reply.json;
}

std::string ProtocolClient::Bearer(const value& signInReply)
{
    // at throws when the reply has no accessToken.
    return "Bearer " + signInReply.at("accessToken").as_string();
}

}  // namespace kestrum::test
