// Sign-in side of the local service through plain HTTP: the channel check, pre-login, the four
// kinds of auth/login, renewal and revocation.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "tests/localservice/protocol/ChannelValue.h"
#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {
namespace {

using web::json::value;

class SignInTest : public ::testing::Test {
protected:
    // Declared before m_client, so it is built first and destroyed last; m_client is constructed
    // from it in its initializer.
    LocalService m_service;
    ProtocolClient m_client{m_service};
};

TEST_F(SignInTest, PreLoginNamesTheTwoFactorMethodOfAPasswordUser)
{
    // A successful pre-login needs both status 200 and a zero Error(); the status alone cannot
    // show a refusal, as the next test proves.
    const ProtocolReply reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("binh.tran"), m_client.Channel());
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(reply.Error(), 0);
    EXPECT_EQ(reply.json.at("twoFactorMethod").as_string(), "Wenmo");
    EXPECT_FALSE(reply.json.at("ssoEnabled").as_bool());
    EXPECT_FALSE(reply.json.has_field("sso"));
}

TEST_F(SignInTest, PreLoginOfAnUnknownUserIsAnError)
{
    const ProtocolReply reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("nobody"), m_client.Channel());
    // An unknown user is no HTTP failure: the status stays 200, and the refusal shows only as a
    // nonzero Error() with a non-empty errorDescription.
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.Error(), 0);
    EXPECT_FALSE(reply.json.at("errorDescription").as_string().empty());
}

TEST_F(SignInTest, DirectUserIsNamedOnlyByTheTwoFactorQuery)
{
    // The second argument is the user type, so this user is named by a personal ID number rather
    // than by a user name.
    value body = m_client.PreLoginBody("079123456789", "PERSONAL-ID");
    const ProtocolReply pre = m_client.Post("auth/preLogin", body, m_client.Channel());
    ASSERT_EQ(pre.Error(), 0) << pre.text;
    // For this user the pre-login leaves the method out entirely, so the separate query is the
    // only place it is named.
    EXPECT_FALSE(pre.json.has_field("twoFactorMethod"));

    // The same body is reused for the method query, minus its "ssoInfo" member.
    body.erase("ssoInfo");
    const ProtocolReply method = m_client.Post("auth/getTwoFactorMethod", body, m_client.Channel());
    ASSERT_EQ(method.Error(), 0) << method.text;
    EXPECT_EQ(method.json.at("twoFactorMethod").as_string(), "NONE");
}

// One channel-value variant: the time stamp lies ageSeconds before now (negative means in the
// future), and foreignKey makes a freshly generated RSA key sign it.
struct ChannelCase {
    const char* name;
    int ageSeconds;
    bool foreignKey;
    bool expectAccepted;
};

class ChannelCheckTest : public SignInTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelCheckTest, ChannelValueIsVerified)
{
    const ChannelCase& c = GetParam();
    // The key exists only in the foreign-key case; unique_ptr frees it with EVP_PKEY_free at scope
    // end and calls no deleter for the null pointer the other cases pass.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> other(c.foreignKey ? EVP_RSA_gen(2048) : nullptr,
                                                              EVP_PKEY_free);
    // Age 120 gives a stamp two minutes back, age -3600 one an hour ahead.
    const std::string channel =
        ChannelAuthorizationSignedBy(m_service.RelyingParty(), other.get(), std::time(nullptr) - c.ageSeconds);
    const ProtocolReply reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), channel);
    ASSERT_EQ(reply.status, 200) << reply.text;
    if (c.expectAccepted) {
        EXPECT_EQ(reply.Error(), 0) << reply.text;
    } else {
        // Every refused variant gets the same code 1003 inside an HTTP 200, so the test shows that
        // a check failed, not which one.
        EXPECT_EQ(reply.Error(), 1003) << reply.text;
    }
}

// Age 120 is accepted while 3600 and -3600 are refused, so the accepted window reaches at least
// two minutes back and stops short of an hour in either direction; the lambda names each case by
// its name field.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelCheckTest,
                         ::testing::Values(ChannelCase{"valid", 0, false, true},
                                           ChannelCase{"slightly_old", 120, false, true},
                                           ChannelCase{"stale_stamp", 3600, false, false},
                                           ChannelCase{"future_stamp", -3600, false, false},
                                           ChannelCase{"wrong_signature", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, ChannelValueWithWrongRelyingPartyTextsIsRefused)
{
    // A copy of the real credentials that differs only in userPassword.
    RelyingPartyCredentials wrong = m_service.RelyingParty();
    wrong.userPassword = "00000000";
    // An empty header, the scheme with nothing after it, and a well-formed value built from the
    // wrong password are each refused with 1003.
    for (const std::string& authorization : {std::string(), std::string("SSL2 "), ChannelAuthorization(wrong)}) {
        const ProtocolReply reply = m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), authorization);
        EXPECT_EQ(reply.Error(), 1003) << authorization;
    }
    value body = m_client.PreLoginBody("an.nguyen");
    // A valid channel value does not help when the body names another relying party.
    body["relyingParty"] = value::string("OTHER_RP");
    EXPECT_EQ(m_client.Post("auth/preLogin", body, m_client.Channel()).Error(), 1003);
}

TEST_F(SignInTest, PasswordSignInReturnsTokensAndOwner)
{
    // ChannelAndBasic joins the channel value and the user's Basic credentials in one
    // Authorization text; the next test shows the channel part cannot be left out.
    const ProtocolReply reply =
        m_client.Post("auth/login", m_client.LoginBody(), m_client.ChannelAndBasic("an.nguyen", "Demo@2024pw"));
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.Error(), 0) << reply.text;
    EXPECT_FALSE(reply.json.at("accessToken").as_string().empty());
    EXPECT_FALSE(reply.json.at("refreshToken").as_string().empty());
    EXPECT_EQ(reply.json.at("expiresIn").as_integer(), 3600);
    EXPECT_EQ(reply.json.at("ownerInfo").at("fullName").as_string(), "Nguyễn Văn An");
    EXPECT_EQ(reply.json.at("ownerInfo").at("email").as_string(), "an.nguyen@example.com");
}

TEST_F(SignInTest, PasswordSignInNeedsTheChannelValueToo)
{
    // Basic credentials alone, with the user type as first argument, are refused with the same
    // code as a failed channel check.
    const ProtocolReply reply =
        m_client.Post("auth/login", m_client.LoginBody(), BasicAuthorization("USERNAME", "an.nguyen", "Demo@2024pw"));
    EXPECT_EQ(reply.Error(), 1003);
}

TEST_F(SignInTest, UserTypeIsPartOfTheIdentity)
{
    // The right name and password sent with the type "PERSONAL-ID" fail, while the user registered
    // under that type signs in, so name and type are matched together; SignIn throws when a
    // sign-in fails.
    const ProtocolReply reply = m_client.Post("auth/login", m_client.LoginBody(),
                                              m_client.ChannelAndBasic("an.nguyen", "Demo@2024pw", "PERSONAL-ID"));
    EXPECT_NE(reply.Error(), 0);
    EXPECT_NO_THROW(m_client.SignIn("079123456789", "Demo@2024pw", "PERSONAL-ID"));
}

TEST_F(SignInTest, RelyingPartyAloneGetsAnAccessTokenForThePasswordReset)
{
    // Only the channel value and no user credentials: the relying party signs in by itself.
    const ProtocolReply reply = m_client.Post("auth/login", m_client.LoginBody(), m_client.Channel());
    ASSERT_EQ(reply.Error(), 0) << reply.text;
    const std::string token = reply.json.at("accessToken").as_string();
    // Without a refresh token this access token cannot be renewed.
    EXPECT_FALSE(reply.json.has_field("refreshToken"));

    // Good for the reset, not for a user's credentials.
    value reset = ProtocolClient::Base();
    reset["requestType"] = value::string("request");
    reset["user"] = value::string("an.nguyen");
    reset["userType"] = value::string("USERNAME");
    EXPECT_EQ(m_client.Post("owner/resetPassword", reset, "Bearer " + token).Error(), 0);
    value list = ProtocolClient::Base();
    // The token from the channel value alone is refused with 1002 on credentials/list, the code
    // the other tests get for revoked or wrong-kind tokens.
    EXPECT_EQ(m_client.Post("credentials/list", list, "Bearer " + token).Error(), 1002);
}

TEST_F(SignInTest, RefreshTokenRenewsTheAccessToken)
{
    const value signIn = m_client.SignIn("an.nguyen", "Demo@2024pw");
    // Renewal reuses auth/login with the usual body, but with the refresh token as the Bearer
    // value instead of Basic credentials.
    const ProtocolReply renewed =
        m_client.Post("auth/login", m_client.LoginBody(), "Bearer " + signIn.at("refreshToken").as_string());
    ASSERT_EQ(renewed.Error(), 0) << renewed.text;
    const std::string access = renewed.json.at("accessToken").as_string();
    EXPECT_NE(access, signIn.at("accessToken").as_string());
    EXPECT_EQ(renewed.json.at("expiresIn").as_integer(), 3600);
    EXPECT_EQ(m_client.Post("credentials/list", ProtocolClient::Base(), "Bearer " + access).Error(), 0);

    // An access token is no refresh token.
    EXPECT_EQ(m_client.Post("auth/login", m_client.LoginBody(), ProtocolClient::Bearer(signIn)).Error(), 1002);
}

TEST_F(SignInTest, RevokedRefreshTokenEndsTheSession)
{
    const value signIn = m_client.SignIn("an.nguyen", "Demo@2024pw");
    value body = ProtocolClient::Base();
    body["token"] = signIn.at("refreshToken");
    // The token type is a JSON number; here 1 goes with a refresh token, while StateFolderTest
    // sends 0 with an access token.
    body["tokenType"] = value::number(1);
    const ProtocolReply revoked = m_client.Post("auth/revoke", body, ProtocolClient::Bearer(signIn));
    ASSERT_EQ(revoked.Error(), 0) << revoked.text;

    // Revocation reaches past the refresh token: the access token from the same sign-in is refused
    // as well.
    EXPECT_EQ(
        m_client.Post("auth/login", m_client.LoginBody(), "Bearer " + signIn.at("refreshToken").as_string()).Error(),
        1002);
    EXPECT_EQ(m_client.Post("credentials/list", ProtocolClient::Base(), ProtocolClient::Bearer(signIn)).Error(), 1002);
}

TEST_F(SignInTest, RevokeWithATextTokenTypeIsABadRequest)
{
    const value signIn = m_client.SignIn("an.nguyen", "Demo@2024pw");
    value body = ProtocolClient::Base();
    body["token"] = signIn.at("refreshToken");
    // The type sent as the string "1" is rejected with HTTP 400, not with an error code inside a
    // 200, so the member's JSON type is checked first.
    body["tokenType"] = value::string("1");
    EXPECT_EQ(m_client.Post("auth/revoke", body, ProtocolClient::Bearer(signIn)).status, 400);
}

TEST_F(SignInTest, WrongPasswordsCountDownThenLockTheAccount)
{
    // With maxAttempts 3: the first wrong password leaves 2, the second leaves 1, and the third
    // locks with 3002 and tempLockoutDuration equal to the configured 15.
    m_service.ChangeSettings(value::parse(R"({"maxAttempts": 3, "lockoutMinutes": 15})"));
    const std::string wrong = m_client.ChannelAndBasic("an.nguyen", "wrong-password");
    ProtocolReply reply = m_client.Post("auth/login", m_client.LoginBody(), wrong);
    EXPECT_EQ(reply.Error(), 3000);
    EXPECT_EQ(reply.json.at("remainingCounter").as_integer(), 2);
    reply = m_client.Post("auth/login", m_client.LoginBody(), m_client.ChannelAndBasic("an.nguyen", "wrong-password"));
    EXPECT_EQ(reply.json.at("remainingCounter").as_integer(), 1);
    reply = m_client.Post("auth/login", m_client.LoginBody(), m_client.ChannelAndBasic("an.nguyen", "wrong-password"));
    EXPECT_EQ(reply.Error(), 3002);
    EXPECT_EQ(reply.json.at("tempLockoutDuration").as_integer(), 15);

    // Locked: even the right password and the pre-login are refused.
    reply = m_client.Post("auth/login", m_client.LoginBody(), m_client.ChannelAndBasic("an.nguyen", "Demo@2024pw"));
    EXPECT_EQ(reply.Error(), 3002);
    EXPECT_EQ(m_client.Post("auth/preLogin", m_client.PreLoginBody("an.nguyen"), m_client.Channel()).Error(), 3002);
}

TEST_F(SignInTest, AWenmoAccountCannotSkipTheApproval)
{
    // The login body carries no approval block (the single sign-on test adds one as
    // wenmoNotification), so this user gets an error and no token.
    const ProtocolReply reply =
        m_client.Post("auth/login", m_client.LoginBody(), m_client.ChannelAndBasic("binh.tran", "Demo@2024pw"));
    EXPECT_NE(reply.Error(), 0);
    EXPECT_FALSE(reply.json.has_field("accessToken"));
}

// One malformed login body: a member of LoginBody() removed, replaced or set to raw text, or, with
// member null, the whole body given as text.
struct BadBodyCase {
    const char* name;
    const char* member;          // null: the body is `text`
    value replacement;           // null: member removed (unless `text` is given)
    const char* text = nullptr;  // the member's value as this text, JSON or not; without a member, the whole body
};

class LoginBodyTest : public SignInTest, public ::testing::WithParamInterface<BadBodyCase> {};

TEST_P(LoginBodyTest, MalformedSignInBodyIsABadRequest)
{
    const BadBodyCase& bad = GetParam();
    // Without a member the text must be set, since a std::string cannot be built from a null
    // pointer; each such case in the list gives one.
    std::string text = bad.member ? "" : bad.text;
    if (bad.member) {
        constexpr char kStandIn[] = "stand-in for the text";
        value body = m_client.LoginBody();
        // value::string is escaped on serializing, so broken escapes and invalid bytes cannot pass
        // through it; the member gets kStandIn first, and the raw text is spliced in afterwards.
        if (bad.text)
            body[bad.member] = value::string(kStandIn);
        else if (bad.replacement.is_null())
            body.erase(bad.member);
        else
            body[bad.member] = bad.replacement;
        text = body.serialize();
        // find gives the first letter of kStandIn, and -1 steps back to its opening quote; sizeof
        // kStandIn is 22 (21 letters plus the terminator), and 22 + 1 = 23 covers the letters and
        // both quotes. kStandIn needs no escaping, so serialize leaves it as it is for find.
        if (bad.text)  // the stand-in with its quotes
            text.replace(text.find(kStandIn) - 1, sizeof kStandIn + 1, bad.text);
    }
    const ProtocolReply reply =
        m_client.PostText("auth/login", text, m_client.ChannelAndBasic("an.nguyen", "Demo@2024pw"));
    // Each malformed body must give both HTTP 400 and error 1001; the body text is printed to show
    // which variant failed.
    EXPECT_EQ(reply.status, 400) << text << "\n" << reply.text;
    EXPECT_EQ(reply.Error(), 1001) << reply.text;
}

// other_profile replaces the profile LoginBody sets with another; cut_short ends right after a
// member's colon, and not_an_object is valid JSON but an array; the surrogate and UTF-8 cases
// splice their raw text in through kStandIn.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginBodyTest,
    ::testing::Values(BadBodyCase{"no_profile", "profile", value::null()},
                      BadBodyCase{"other_profile", "profile", value::string("rssp-119.432-v1.0")},
                      BadBodyCase{"no_lang", "lang", value::null()},
                      BadBodyCase{"no_client_info", "clientInfo", value::null()},
                      BadBodyCase{"empty_client_info", "clientInfo", value::object()},
                      BadBodyCase{"remember_me_as_number", "rememberMe", value::number(1)},
                      BadBodyCase{"cut_short", nullptr, {}, R"({"lang":"EN","profile":)"},
                      BadBodyCase{"not_an_object", nullptr, {}, "[]"},
                      // Escaped surrogates without their partners, and bytes that are no UTF-8.
                      BadBodyCase{"high_surrogates", nullptr, {}, R"({"error":0,"marker":"\udbcc\udbcc"})"},
                      BadBodyCase{"high_surrogates_cut_short", nullptr, {}, R"("\udbcc\udbcc\)"},
                      BadBodyCase{"high_surrogates_in_member", "marker", {}, R"("\udbcc\udbcc")"},
                      BadBodyCase{"low_surrogate_in_member", "marker", {}, R"("\udc00")"},
                      BadBodyCase{"not_utf8_in_member", "marker", {}, "\"\xc3(\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, NullClientInfoIsAccepted)
{
    value body = m_client.LoginBody();
    // A null clientInfo is accepted, though LoginBodyTest refuses a removed or empty one, so null,
    // absent and empty are three different cases.
    body["clientInfo"] = value::null();
    const ProtocolReply reply = m_client.Post("auth/login", body, m_client.ChannelAndBasic("an.nguyen", "Demo@2024pw"));
    EXPECT_EQ(reply.Error(), 0) << reply.text;
}

}  // namespace
}  // namespace kestrum::test
