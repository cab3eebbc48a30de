/*
 * Exchanges an OAuth 2.0 authorization code for a bearer token with one form POST to the token
 * endpoint; a redirect is neither followed nor accepted as an answer. The reply is read within
 * kMaxReplyBytes and kMaxReplyValues, then TokenOf checks it field by field. Every refused reply,
 * failure or caught exception is logged and gives nothing, so the caller sees either a token or
 * nothing.
 */
#include "signin/TokenExchange.h"

#include <cpprest/http_client.h>

#include <cctype>
#include <exception>
#include <memory>

#include "core/WriteLog.h"
#include "service/BoundedReply.h"

using web::http::oauth2::experimental::oauth2_token;
using web::json::value;

namespace {

bool IsBearer(const std::string& type)
{
    // The comparison ignores case, so Bearer and BEARER both pass.
    std::string lower;
    for (const char c : type)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "bearer";
}

// The token of a token endpoint's reply (RFC 6749, 5.1); nothing, logged, for anything else.
std::optional<oauth2_token> TokenOf(int status, const value& reply)
{
    if (!reply.is_object()) {
        WriteLog("oauth2_exception: %s\n", "the token reply is not a JSON object");
        return std::nullopt;
    }
    // An error member is reported whatever the status, even with 200, before the status is looked
    // at.
    if (reply.has_string_field("error")) {
        std::string text = reply.at("error").as_string();
        if (reply.has_string_field("error_description"))
            text += ": " + reply.at("error_description").as_string();
        WriteLog("oauth2_exception: %s\n", text.c_str());
        return std::nullopt;
    }
    // A non-200 status and a missing or empty access token both fail here, so a 200 with an empty
    // token is refused.
    if (status != web::http::status_codes::OK || !reply.has_string_field("access_token")
        || reply.at("access_token").as_string().empty()) {
        WriteLog("oauth2_exception: token reply with status %i and no access token\n", status);
        return std::nullopt;
    }
    oauth2_token token;
    token.set_access_token(reply.at("access_token").as_string());
    // A reply without a type is taken as the bearer token it almost always is.
    token.set_token_type(reply.has_string_field("token_type") ? reply.at("token_type").as_string() : "bearer");
    // Checked after the default is filled in, so a missing type passes while any stated type other
    // than bearer is refused.
    if (!IsBearer(token.token_type())) {
        WriteLog("oauth2_exception: token of type %s\n", token.token_type().c_str());
        return std::nullopt;
    }
    if (reply.has_string_field("refresh_token"))
        token.set_refresh_token(reply.at("refresh_token").as_string());
    // expires_in is kept only when it is a JSON integer; a string or a fraction is left out rather
    // than failing the token.
    if (reply.has_field("expires_in") && reply.at("expires_in").is_integer())
        token.set_expires_in(reply.at("expires_in").as_number().to_int64());
    if (reply.has_string_field("scope"))
        token.set_scope(reply.at("scope").as_string());
    return token;
}

}  // namespace

std::optional<oauth2_token> ExchangeAuthorizationCode(const web::http::oauth2::experimental::oauth2_config& config,
                                                      const std::string& code,
                                                      const pplx::cancellation_token& cancellation,
                                                      std::chrono::milliseconds timeout)
{
    try {
        web::http::client::http_client_config clientConfig;
        clientConfig.set_timeout(timeout);
        // With no redirects allowed, a 3xx comes back as the response and is refused below.
        clientConfig.set_max_redirects(0);
        web::http::client::http_client client(config.token_endpoint(), clientConfig);

        // The form as the library's own exchange writes it: its three members, then the scope
        // when one is set, then the client's authentication.
        std::string form = "grant_type=authorization_code&code=" + web::uri::encode_data_string(code)
                           + "&redirect_uri=" + web::uri::encode_data_string(config.redirect_uri());
        // Each value goes through encode_data_string, so a code holding & or = stays a single form
        // member.
        if (!config.scope().empty())
            form += "&scope=" + web::uri::encode_data_string(config.scope());
        web::http::http_request request(web::http::methods::POST);
        if (config.http_basic_auth()) {
            // The id and the secret each form-encoded, then joined and encoded as HTTP Basic (RFC 6749, 2.3.1).
            const std::string pair = web::uri::encode_data_string(config.client_key()) + ":"
                                     + web::uri::encode_data_string(config.client_secret());
            // On this path the id and the secret go only in the header and are left out of the
            // form.
            request.headers().add(
                web::http::header_names::authorization,
                "Basic " + utility::conversions::to_base64(std::vector<unsigned char>(pair.begin(), pair.end())));
        } else {
            form += "&client_id=" + web::uri::encode_data_string(config.client_key())
                    + "&client_secret=" + web::uri::encode_data_string(config.client_secret());
        }
        request.set_body(form, "application/x-www-form-urlencoded");

        // The same sent guards both the wait for the response below and the body read after it.
        const RequestCancellation sent(cancellation, timeout);
        const web::http::http_response response = AwaitResponse(client.request(request, sent.Token()), sent);
        const int status = response.status_code();
        if (IsRedirectStatus(status)) {
            // Only the status and a loggable form of the location are used; nothing of a
            // redirect's body is read.
            sent.CutOff();
            const std::string location = LoggableLocation(response);
            WriteLog("oauth2_exception: the token endpoint answered %i to %s: not followed\n", status,
                     location.c_str());
            return std::nullopt;
        }
        BoundedBody body = ReadBoundedBody(response, kMaxReplyBytes, OverBound::Refuse, sent);
        // OverBound::Refuse marks a body over the bound as cut instead of passing part of it on,
        // and a cut body is never parsed.
        if (body.cut) {
            WriteLog("oauth2_exception: token reply larger than %zu bytes: not read\n", kMaxReplyBytes);
            return std::nullopt;
        }
        // Made before the reply is parsed, so that it goes after it.
        std::shared_ptr<void> memoryReturn;
        std::optional<web::json::value> json = BoundedBodyAsJson(response, std::move(body.bytes), memoryReturn);
        if (!json) {
            WriteLog("oauth2_exception: token reply of more than %zu values: not read\n", kMaxReplyValues);
            return std::nullopt;
        }
        // The status goes with the JSON so that TokenOf can report an error member even from a
        // non-200 reply.
        return TokenOf(status, *json);
    } catch (const web::http::http_exception& e) {
        WriteLog("http_exception: %s\n", e.what());
    } catch (const pplx::task_canceled&) {
        // A cancelled request is logged and gives nothing, like any other failure.
        WriteLog("http_exception: %s\n", "Operation canceled");
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
    }
    return std::nullopt;
}
