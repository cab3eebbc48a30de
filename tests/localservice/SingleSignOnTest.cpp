// The single sign-on: the pre-login's "sso" object, the identity provider's page and redirect
// (carrying the state it was given), the token endpoint, and auth/loginSSO with the code.
#include <gtest/gtest.h>

#include <future>

#include <cpprest/http_client.h>

#include "tests/localservice/protocol/ChannelValue.h"
#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/wait/Eventually.h"

namespace kestrum::test {
namespace {

using web::json::value;

// Returns the raw, still percent-encoded value of the first query member with this name, or empty
// when there is no '?' or no such member. For "x?code=ab&state=s" and "state": the part "code=ab"
// ends at 7, start becomes 8, and "state=s" yields "s".
std::string QueryValue(const std::string& location, const std::string& name)
{
    const auto q = location.find('?');
    std::string query = q == std::string::npos ? "" : location.substr(q + 1);
    std::size_t start = 0;
    // With <= the last part, which has no '&' after it, is read too; an empty query yields one
    // empty part, start becomes 1, and the loop ends.
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string part = query.substr(start, end - start);
        // A prefix test on the name plus "=", so "code" never matches a "codeX=" member.
        if (part.rfind(name + "=", 0) == 0)
            return part.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// SetUp pre-logins the single sign-on user and keeps the reply, and every helper below reads the
// sso object, state and code challenge from it.
class SingleSignOnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ProtocolReply pre = m_client.Post("auth/preLogin", m_client.PreLoginBody("chi.le"), m_client.Channel());
        ASSERT_EQ(pre.Error(), 0) << pre.text;
        m_preLogin = pre.json;
    }
    // The authorization address as the client builds it.
    std::string AuthorizationPath(const std::string& state, const std::string& redirect = "http://localhost:8888") const
    {
        // The path is relative to BaseUrl because m_client.Get and Http() both add the base, which
        // needs authUrl to begin with BaseUrl, as the first test checks. The state goes in as
        // given, so callers encode it themselves, while the redirect is encoded here.
        const value& sso = m_preLogin.at("sso");
        const std::string authUrl = sso.at("authUrl").as_string();
        return authUrl.substr(m_service.BaseUrl().size()) + "?login_hint=chi.le&response_type=code&client_id="
               + sso.at("clientId").as_string() + "&redirect_uri=" + web::uri::encode_data_string(redirect) + "&state="
               + state + "&scope=openid%20profile&codeChallenge=" + m_preLogin.at("codeChallenge").as_string()
               + "&CodeChallengeMethod=S256";
    }
    // Signs in on the provider's page; returns the redirect address.
    std::string SignInAtProvider(const std::string& state) const
    {
        // The form reuses the authorization query and adds the credentials, with the password's
        // '@' as %40 since the body is form-encoded; a missing Location header yields an empty
        // string, which QueryValue turns into empty values.
        const std::string path = AuthorizationPath(state);
        const std::string form = path.substr(path.find('?') + 1) + "&username=chi.le&password=Demo%402024pw";
        web::http::http_request post(web::http::methods::POST);
        post.set_request_uri("/idp/authorize");
        post.set_body(form, "application/x-www-form-urlencoded");
        const auto response = Http().request(post).get();
        EXPECT_EQ(response.status_code(), 302);
        return response.headers().has("Location") ? response.headers().find("Location")->second : std::string();
    }
    // Redirects are examined, not followed.
    web::http::client::http_client Http() const
    {
        // A new client for each call; with zero redirects allowed, a 302 comes back to the test
        // with its Location header instead of being followed.
        web::http::client::http_client_config config;
        config.set_max_redirects(0);
        config.set_timeout(kWaitLimit);
        return web::http::client::http_client(m_service.BaseUrl(), config);
    }
    // The login body for auth/loginSSO, with the same redirect address the authorization path
    // sends by default.
    value SsoBody(const std::string& code, const std::string& state) const
    {
        value body = m_client.LoginBody();
        body["code"] = value::string(code);
        body["redirectUri"] = value::string("http://localhost:8888");
        body["state"] = value::string(state);
        return body;
    }

    LocalService m_service;
    ProtocolClient m_client{m_service};
    value m_preLogin;
};

TEST_F(SingleSignOnTest, PreLoginPointsAtTheIdentityProvider)
{
    EXPECT_TRUE(m_preLogin.at("ssoEnabled").as_bool());
    const value& sso = m_preLogin.at("sso");
    EXPECT_EQ(sso.at("authUrl").as_string(), m_service.BaseUrl() + "/idp/authorize");
    EXPECT_EQ(sso.at("tokenUrl").as_string(), m_service.BaseUrl() + "/idp/token");
    EXPECT_EQ(sso.at("redirectUri").as_string(), "http://localhost:8888");
    EXPECT_FALSE(sso.at("clientId").as_string().empty());
    EXPECT_FALSE(m_preLogin.at("state").as_string().empty());
    // SHA-256 gives 32 bytes; base64url without padding needs 32 * 4 / 3 = 42.67, rounded up to 43
    // characters.
    EXPECT_EQ(m_preLogin.at("codeChallenge").as_string().size(), 43u);  // base64url of SHA-256
    EXPECT_EQ(m_preLogin.at("codeChallengeMethod").as_string(), "S256");
    EXPECT_FALSE(m_preLogin.at("scope").as_string().empty());
    EXPECT_EQ(m_preLogin.at("twoFactorMethod").as_string(), "NONE");

    // Without "ssoInfo" the same user gets no single sign-on values.
    const ProtocolReply plain =
        m_client.Post("auth/preLogin", m_client.PreLoginBody("chi.le", "USERNAME", false), m_client.Channel());
    EXPECT_FALSE(plain.json.at("ssoEnabled").as_bool());
    EXPECT_FALSE(plain.json.has_field("sso"));
}

TEST_F(SingleSignOnTest, AuthorizationPageThenRedirectWithCodeAndTheGivenState)
{
    const std::string state = m_preLogin.at("state").as_string();
    const ProtocolReply page = m_client.Get(AuthorizationPath(state));
    ASSERT_EQ(page.status, 200);
    // Without ssoAutoRedirect the GET returns the provider's HTML form, not a redirect.
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(page.text.find("<form"), std::string::npos);
    EXPECT_NE(page.text.find("value=\"chi.le\""), std::string::npos);  // the login hint, filled in

    const std::string location = SignInAtProvider(state);
    // The redirect goes to the registered address with a query, and the state comes back exactly
    // as sent.
    EXPECT_EQ(location.rfind("http://localhost:8888/?", 0), 0u) << location;
    EXPECT_EQ(QueryValue(location, "state"), state);
    const std::string code = QueryValue(location, "code");
    ASSERT_FALSE(code.empty());

    const ProtocolReply signIn = m_client.Post("auth/loginSSO", SsoBody(code, state), m_client.Channel());
    ASSERT_EQ(signIn.Error(), 0) << signIn.text;
    EXPECT_EQ(signIn.json.at("ownerInfo").at("fullName").as_string(), "Lê Minh Chi");
    // A code serves once.
    EXPECT_EQ(m_client.Post("auth/loginSSO", SsoBody(code, state), m_client.Channel()).Error(), 3020);
}

TEST_F(SingleSignOnTest, WrongPasswordOnThePageShowsItAgain)
{
    const std::string path = AuthorizationPath(m_preLogin.at("state").as_string());
    web::http::http_request post(web::http::methods::POST);
    post.set_request_uri("/idp/authorize");
    // Built by hand because SignInAtProvider expects a 302; a wrong password gets 200 with the
    // form again and no Location.
    post.set_body(path.substr(path.find('?') + 1) + "&username=chi.le&password=nope",
                  "application/x-www-form-urlencoded");
    const auto response = Http().request(post).get();
    EXPECT_EQ(response.status_code(), 200);
    EXPECT_FALSE(response.headers().has("Location"));
}

TEST_F(SingleSignOnTest, StateOrChallengeThatDoNotMatchAreRefused)
{
    // A state the service never gave: the provider still redirects, the service refuses.
    const std::string location = SignInAtProvider("made-up-state");
    // The provider echoes any state, so the check against the pre-login falls to the service.
    EXPECT_EQ(QueryValue(location, "state"), "made-up-state");
    const std::string code = QueryValue(location, "code");
    // The code is genuine, but its state never came from the service, so auth/loginSSO refuses it
    // with 3020, the same code a reused code gets.
    EXPECT_EQ(m_client.Post("auth/loginSSO", SsoBody(code, "made-up-state"), m_client.Channel()).Error(), 3020);

    const std::string state = m_preLogin.at("state").as_string();
    const std::string good = QueryValue(SignInAtProvider(state), "code");
    // A genuine code from the pre-login's state, but the body names another state, which is
    // refused too.
    EXPECT_EQ(m_client.Post("auth/loginSSO", SsoBody(good, "other-state"), m_client.Channel()).Error(), 3020);
}

TEST_F(SingleSignOnTest, UnregisteredRedirectAddressIsNeverUsed)
{
    const ProtocolReply reply =
        m_client.Get(AuthorizationPath(m_preLogin.at("state").as_string(), "http://evil.example/"));
    // A redirect address other than the registered one makes the authorization request itself fail
    // with 400, before any sign-in.
    EXPECT_EQ(reply.status, 400);
}

TEST_F(SingleSignOnTest, AutomaticRedirectForHeadlessBrowsers)
{
    // With ssoAutoRedirect the GET alone answers 302 with the code, and no form is posted.
    m_service.ChangeSettings(value::parse(R"({"ssoAutoRedirect": true})"));
    const std::string state = m_preLogin.at("state").as_string();
    const auto response = Http().request(web::http::methods::GET, AuthorizationPath(state)).get();
    ASSERT_EQ(response.status_code(), 302);
    const std::string location = response.headers().find("Location")->second;
    EXPECT_EQ(QueryValue(location, "state"), state);
    const ProtocolReply signIn =
        m_client.Post("auth/loginSSO", SsoBody(QueryValue(location, "code"), state), m_client.Channel());
    EXPECT_EQ(signIn.Error(), 0) << signIn.text;
}

TEST_F(SingleSignOnTest, ChosenStateAndCodeTravelInTheRedirectAsAForm)
{
    // These settings fix state and code to texts with blanks and reserved characters; a fresh
    // pre-login is needed because SetUp's came before the change.
    m_service.ChangeSettings(value::parse(R"({"ssoAutoRedirect": true, "ssoState": "a b+c&d", "ssoCode": "x y%z=;"})"));
    const ProtocolReply pre = m_client.Post("auth/preLogin", m_client.PreLoginBody("chi.le"), m_client.Channel());
    ASSERT_EQ(pre.Error(), 0) << pre.text;
    m_preLogin = pre.json;
    EXPECT_EQ(m_preLogin.at("state").as_string(), "a b+c&d");
    // The state is encoded here because AuthorizationPath inserts it unescaped, and a raw '&'
    // would split the query.
    const auto response =
        Http().request(web::http::methods::GET, AuthorizationPath(web::uri::encode_data_string("a b+c&d"))).get();
    ASSERT_EQ(response.status_code(), 302);
    const std::string location = response.headers().find("Location")->second;
    // A blank as "+", every other byte outside the unreserved ones escaped.
    EXPECT_EQ(QueryValue(location, "state"), "a+b%2Bc%26d");
    EXPECT_EQ(QueryValue(location, "code"), "x+y%25z%3D%3B");
    // auth/loginSSO takes the decoded texts, as the settings chose them.
    const ProtocolReply signIn = m_client.Post("auth/loginSSO", SsoBody("x y%z=;", "a b+c&d"), m_client.Channel());
    EXPECT_EQ(signIn.Error(), 0) << signIn.text;
}

TEST_F(SingleSignOnTest, TokenEndpointExchangesTheCodeForAToken)
{
    // The token endpoint checks this client secret, set here so that a wrong one can be tried.
    m_service.ChangeSettings(value::parse(R"({"ssoClientSecret": "s3cret"})"));
    const std::string state = m_preLogin.at("state").as_string();
    const std::string code = QueryValue(SignInAtProvider(state), "code");
    const std::string form = "grant_type=authorization_code&code=" + code
                             + "&redirect_uri=http%3A%2F%2Flocalhost%3A8888&scope=openid%20profile";
    // Each request sends Basic credentials built from the client name and the given secret, with
    // the body and content type the caller picks.
    const auto send = [&](const std::string& secret, const std::string& body, const std::string& contentType) {
        web::http::http_request post(web::http::methods::POST);
        post.set_request_uri("/idp/token");
        post.headers().add("Authorization", "Basic " + Base64("kestrum-manager:" + secret));
        post.set_body(body, contentType);
        return Http().request(post).get();
    };
    const auto exchange = [&](const std::string& secret) {
        return send(secret, form, "application/x-www-form-urlencoded");
    };
    // A wrong secret gives 401 without using up the code, since the right secret still succeeds
    // later.
    EXPECT_EQ(exchange("wrong").status_code(), 401);
    // The form as the HTTP library's OAuth configuration posts it, with the pre-login's scope.
    const auto refusal = [&](const std::string& body, const std::string& contentType) {
        // Returns the status and the JSON "error" member as one text, such as "400 invalid_scope";
        // at() throws when that member is missing.
        auto refused = send("s3cret", body, contentType);
        return std::to_string(refused.status_code()) + " " + refused.extract_json().get().at("error").as_string();
    };
    const std::string withoutScope = form.substr(0, form.find("&scope="));
    EXPECT_EQ(refusal(withoutScope, "application/x-www-form-urlencoded"), "400 invalid_scope");
    // Both a missing scope and "openid" alone are refused, so only the full scope the form carries
    // is accepted.
    EXPECT_EQ(refusal(withoutScope + "&scope=openid", "application/x-www-form-urlencoded"), "400 invalid_scope");
    // The right form sent as text/plain is refused too, so the content type is checked as well.
    EXPECT_EQ(refusal(form, "text/plain"), "400 invalid_request");
    auto response = exchange("s3cret");
    ASSERT_EQ(response.status_code(), 200);
    const value token = response.extract_json().get();
    EXPECT_EQ(token.at("token_type").as_string(), "bearer");
    // The first good exchange used up the code at the token endpoint, so the second gets 400.
    EXPECT_EQ(exchange("s3cret").status_code(), 400);  // once only

    // The service accepts the provider's token instead of the code...
    value body = m_client.LoginBody();
    body["redirectUri"] = value::string("http://localhost:8888");
    body["state"] = value::string(state);
    // The provider's access token goes in "token", with "bearer" as a string type, in place of
    // "code".
    body["token"] = token.at("access_token");
    body["tokenType"] = value::string("bearer");
    EXPECT_EQ(m_client.Post("auth/loginSSO", body, m_client.Channel()).Error(), 0);
    // ...and still the code itself, once, as the client sends it after its own exchange.
    EXPECT_EQ(m_client.Post("auth/loginSSO", SsoBody(code, state), m_client.Channel()).Error(), 0);
}

TEST_F(SingleSignOnTest, ApprovalAfterTheSingleSignOnIsHeldToo)
{
    const std::string state = m_preLogin.at("state").as_string();
    value body = SsoBody(QueryValue(SignInAtProvider(state), "code"), state);
    body["wenmoNotification"] = ProtocolClient::ApprovalBlock();
    // auth/loginSSO is held until the approval is decided, so it runs on another thread while the
    // test waits for the approval to show as pending.
    auto reply =
        std::async(std::launch::async, [&] { return m_client.Post("auth/loginSSO", body, m_client.Channel()); });
    ASSERT_TRUE(m_service.WaitForPendingApproval());
    const auto pending = m_service.PendingApprovals();
    EXPECT_TRUE(pending.at(0).viaSso);
    EXPECT_EQ(pending.at(0).user, "chi.le");
    // Accepting releases the held call, and reply.get() then waits for its result.
    m_service.AcceptApproval();
    EXPECT_EQ(reply.get().Error(), 0);
}

}  // namespace
}  // namespace kestrum::test
