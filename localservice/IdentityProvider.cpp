// The identity provider of the single sign-on: an authorization endpoint with a small sign-in
// page that redirects to the registered address with a code and the state, and a token
// endpoint that exchanges such a code (OAuth 2.0 authorization-code grant).
#include <cctype>

#include <cpprest/uri_builder.h>
#include <openssl/sha.h>

#include "localservice/Base64Text.h"
#include "localservice/SigningService.h"

namespace localservice {

using web::json::value;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Returns the first value for the name, or an empty string when it is absent, so an absent
// parameter and an empty one look alike here; Has tells them apart.
std::string Get(const Params& params, std::string_view name)
{
    for (const auto& [key, v] : params) {
        if (key == name)
            return v;
    }
    return {};
}

bool Has(const Params& params, std::string_view name)
{
    for (const auto& [key, v] : params) {
        if (key == name)
            return true;
    }
    return false;
}

// Escapes the five characters that matter in HTML text and in quoted attribute values, such as the
// hidden fields that echo the request's own parameters.
std::string HtmlEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

Reply Page(int status, const std::string& title, const std::string& content)
{
    return Reply::Text(status,
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title)
                           + "</title></head><body style=\"font-family:sans-serif\"><h2>" + HtmlEscape(title) + "</h2>"
                           + content + "</body></html>",
                       "text/html; charset=utf-8");
}

// The sign-in page: the request's parameters travel on as hidden fields.
Reply SignInPage(const Params& params, const std::string& user, const std::string& message)
{
    // The form posts back to the same endpoint, so on submit Authorize finds the repeated
    // parameters in the body; username and password are skipped because the visible fields carry
    // them.
    std::string form = "<form method=\"post\" action=\"/idp/authorize\">";
    for (const auto& [key, v] : params) {
        if (key == "username" || key == "password")
            continue;
        form += "<input type=\"hidden\" name=\"" + HtmlEscape(key) + "\" value=\"" + HtmlEscape(v) + "\">";
    }
    if (!message.empty())
        form += "<p id=\"message\" style=\"color:#b00\">" + HtmlEscape(message) + "</p>";
    form += "<p><label>User name <input id=\"username\" name=\"username\" value=\"" + HtmlEscape(user)
            + "\"></label></p><p><label>Password <input id=\"password\" name=\"password\" type=\"password\">"
              "</label></p><p><button id=\"signin\" type=\"submit\">Sign in</button></p></form>";
    return Page(200, "Kestrum single sign-on", form);
}

// One name or value as a form writes it: unreserved characters as they are, a blank as "+",
// every other byte as "%XX".
std::string FormEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Bytes above 127 are never alphanumeric in the C locale and get percent-encoded: a blank
        // followed by the UTF-8 bytes of "é" gives "+%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high and low nibble each pick one hex digit: "/" (0x2F) becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The answer travels in the redirect's query as a form, as OAuth 2.0 has it.
Reply Redirect(const std::string& target, const Params& params)
{
    // The builder also gives an address without a path its "/", as browsers request it.
    web::uri_builder location(target);
    // append_query gets false because FormEncode has already encoded each name and value; encoding
    // again would turn "%2F" into "%252F".
    for (const auto& [key, v] : params)
        location.append_query(FormEncode(key) + "=" + FormEncode(v), false);
    Reply r = Reply::Text(302, "Redirecting");
    r.headers.emplace_back("Location", location.to_string());
    return r;
}

Reply OAuthError(const std::string& code, const std::string& description, int status = 400)
{
    value v = value::object();
    v["error"] = value::string(code);
    v["error_description"] = value::string(description);
    return Reply::Json(v, status);
}

std::string S256(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64UrlEncode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

}  // namespace

Reply SigningService::HandleIdentityProvider(const HttpExchange& request)
{
    // Both endpoints run with the service's mutex held, so codes are issued, pruned and redeemed
    // one request at a time.
    std::lock_guard lock(m_mutex);
    if (request.path == "/idp/authorize")
        return Authorize(request);
    if (request.path == "/idp/token")
        return TokenEndpoint(request);
    return Page(404, "Not found", "");
}

Reply SigningService::Authorize(const HttpExchange& request)
{
    const bool submitted = request.method == "POST";
    if (!submitted && request.method != "GET")
        return Page(405, "Method not allowed", "");
    // A GET carries its parameters in the query; the sign-in form's POST carries them in the body.
    const Params params = ParseQuery(submitted ? request.body : request.query);
    const auto& s = m_data.settings;
    // Never redirect anywhere but to the address registered for the client.
    if (Get(params, "client_id") != s.ssoClientId)
        return Page(400, "Unknown client", "");
    const std::string redirectUri = Get(params, "redirect_uri");
    if (redirectUri != s.ssoRedirectUri)
        return Page(400, "The redirect address is not registered", "");
    const std::string state = Get(params, "state");
    // Once client and address check out, errors go back to the registered address with the state
    // instead of showing a page.
    if (Get(params, "response_type") != "code") {
        return Redirect(redirectUri, {{"error", "unsupported_response_type"}, {"state", state}});
    }
    const std::string loginHint = Get(params, "login_hint");
    // With automatic redirect on, a GET signs in the user named by login_hint without showing the
    // form; otherwise the first GET shows it.
    if (!submitted && !s.ssoAutoRedirect)
        return SignInPage(params, loginHint, "");

    const std::string name = submitted ? Get(params, "username") : loginHint;
    User* user = nullptr;
    // Only accounts marked for single sign-on qualify; if two share the name, the last one wins
    // because the loop does not stop at a match.
    for (auto& u : m_data.users) {
        if (u.sso && u.name == name)
            user = &u;
    }
    // A wrong submission shows the form again with the name kept and a message, rather than
    // redirecting.
    if (submitted && (!user || Get(params, "password") != user->password)) {
        return SignInPage(params, name, "Wrong user name or password");
    }
    // Reached only by an automatic GET whose login_hint names no single sign-on account.
    if (!user)
        return Redirect(redirectUri, {{"error", "access_denied"}, {"state", state}});

    AuthorizationCode code;
    code.userKey = UserKey(*user);
    code.state = state;
    code.redirectUri = redirectUri;
    // Challenge and method are taken from either spelling of the parameter, the camel-case one
    // first.
    code.codeChallenge =
        Get(params, "codeChallenge").empty() ? Get(params, "code_challenge") : Get(params, "codeChallenge");
    code.codeChallengeMethod = Get(params, "CodeChallengeMethod").empty() ? Get(params, "code_challenge_method")
                                                                          : Get(params, "CodeChallengeMethod");
    // A code stays valid for 300 seconds.
    code.expires = Now() + 300;
    // A fixed code from the settings replaces the random one, so each sign-in overwrites the same
    // map entry.
    const std::string text = s.ssoCode.empty() ? RandomToken(24) : s.ssoCode;
    const std::time_t now = Now();
    // Expired codes are dropped whenever a new one is issued, which keeps the map from growing
    // without bound.
    std::erase_if(m_authorizationCodes, [now](const auto& c) { return c.second.expires <= now; });
    m_authorizationCodes[text] = std::move(code);
    return Redirect(redirectUri, {{"code", text}, {"state", state}});
}

Reply SigningService::TokenEndpoint(const HttpExchange& request)
{
    if (request.method != "POST")
        return OAuthError("invalid_request", "POST only", 405);
    // The form as the HTTP library's OAuth configuration posts it.
    const std::string contentType = request.Header("Content-Type");
    // Parameters such as "; charset=utf-8" are cut off before the media type is compared.
    if (contentType.substr(0, contentType.find(';')) != "application/x-www-form-urlencoded")
        return OAuthError("invalid_request", "The body is not a form");
    const Params params = ParseQuery(request.body);
    if (Get(params, "grant_type") != "authorization_code") {
        return OAuthError("unsupported_grant_type", "Only the authorization code grant is supported");
    }
    // Client authentication: HTTP Basic with the form-encoded id and secret, or form members.
    std::string clientId = Get(params, "client_id");
    std::string clientSecret = Get(params, "client_secret");
    const AuthorizationForms forms = ParseAuthorization(request.Header("Authorization"));
    if (forms.basic) {
        const auto decoded = Base64Decode(*forms.basic);
        // A failed decode and a decoded text without ":" both end in the 401 below.
        const auto colon = decoded ? decoded->find(':') : std::string::npos;
        if (colon == std::string::npos)
            return OAuthError("invalid_client", "Malformed client credentials", 401);
        // Basic carries id and secret form-encoded, so they go through ParseQuery to be decoded:
        // "my+app:p%40ss" gives id "my app" and secret "p@ss".
        const Params pair = ParseQuery("id=" + decoded->substr(0, colon) + "&secret=" + decoded->substr(colon + 1));
        clientId = Get(pair, "id");
        clientSecret = Get(pair, "secret");
    }
    const auto& s = m_data.settings;
    // An empty secret in the settings means the secret is not compared; the id always is.
    if (clientId != s.ssoClientId || (!s.ssoClientSecret.empty() && clientSecret != s.ssoClientSecret)) {
        return OAuthError("invalid_client", "Unknown client or wrong secret", 401);
    }
    const auto it = m_authorizationCodes.find(Get(params, "code"));
    // A code that was already exchanged here or has expired is refused just like an unknown one.
    if (it == m_authorizationCodes.end() || it->second.exchangedAtTokenEndpoint || it->second.expires <= Now()) {
        return OAuthError("invalid_grant", "The code is not valid");
    }
    if (Get(params, "redirect_uri") != it->second.redirectUri) {
        return OAuthError("invalid_grant", "The redirect address does not match");
    }
    // The scope of the pre-login comes back with the code; without one, none is sent.
    if (Has(params, "scope") != !s.ssoScope.empty() || Get(params, "scope") != s.ssoScope) {
        // With "openid" configured, a request without scope fails the presence test; with no scope
        // configured, only a request that omits the parameter passes, since "scope=" makes Has
        // true.
        return OAuthError("invalid_scope", "The scope is not the one of the sign-in");
    }
    const std::string verifier = Get(params, "code_verifier");
    // When a verifier is sent, its S256 form must equal the challenge stored with the code.
    if (!verifier.empty() && S256(verifier) != it->second.codeChallenge) {
        return OAuthError("invalid_grant", "The code verifier does not match");
    }
    // The service redeems the same code once more at auth/loginSSO, hence a flag per side.
    it->second.exchangedAtTokenEndpoint = true;
    // The access token maps to the code's user key; the code entry stays in the map for its
    // redemption at the service's side.
    const std::string token = RandomToken();
    m_idpTokens[token] = it->second.userKey;
    value v = value::object();
    v["access_token"] = value::string(token);
    v["token_type"] = value::string("bearer");
    // The token is announced as valid for 3600 seconds, and the scope echoes the configured one,
    // empty when none is set.
    v["expires_in"] = value::number(3600);
    v["scope"] = value::string(s.ssoScope);
    return Reply::Json(v);
}

}  // namespace localservice
