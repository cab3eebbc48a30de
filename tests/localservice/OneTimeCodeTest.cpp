// Request-and-confirm flows with one-time codes delivered through the control interface: the
// right code commits the change, wrong codes count down and lock.
#include <gtest/gtest.h>

#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {
namespace {

using web::json::value;

class OneTimeCodeTest : public ::testing::Test {
protected:
    // Each pair becomes a string member on the base body; a key given twice keeps its last value.
    value Body(std::initializer_list<std::pair<const char*, std::string>> members) const
    {
        value body = ProtocolClient::Base();
        for (const auto& [key, text] : members)
            body[key] = value::string(text);
        return body;
    }
    // Forces requestType to "request" on its own copy of the body. A nonzero error fails the test
    // without stopping it, and a reply with no responseID returns an empty string, which callers
    // check.
    std::string Request(const std::string& operation, value body, const std::string& authorization) const
    {
        body["requestType"] = value::string("request");
        const ProtocolReply reply = m_client.Post(operation, body, authorization);
        EXPECT_EQ(reply.Error(), 0) << reply.text;
        return reply.json.has_string_field("responseID") ? reply.json.at("responseID").as_string() : std::string();
    }
    // Scans the delivered codes for one that matches both the request ID and the destination, and
    // returns an empty string if none does.
    std::string CodeFor(const std::string& requestId, const std::string& destination) const
    {
        for (const auto& c : m_service.OneTimeCodes()) {
            if (c.requestID == requestId && c.destination == destination)
                return c.code;
        }
        return {};
    }
    // Searches every user's credentials in a snapshot taken from Data(). It returns null when
    // nothing matches, and the caller's at() on that null then throws, failing the test.
    value Credential(const std::string& id) const
    {
        const value data = m_service.Data();
        for (const auto& user : data.at("users").as_array()) {
            for (const auto& c : user.at("credentials").as_array()) {
                if (c.at("credentialID").as_string() == id)
                    return c;
            }
        }
        return value::null();
    }
    // Finds a user by name in a snapshot of Data(), returning null when absent, just as Credential
    // does.
    value User(const std::string& name) const
    {
        const value data = m_service.Data();
        for (const auto& user : data.at("users").as_array()) {
            if (user.at("user").as_string() == name)
                return user;
        }
        return value::null();
    }

    LocalService m_service;
    ProtocolClient m_client{m_service};
    std::string m_bearer = ProtocolClient::Bearer(m_client.SignIn("an.nguyen", "Demo@2024pw"));
};

TEST_F(OneTimeCodeTest, PasswordResetWithTheDeliveredCode)
{
    // A login with LoginBody under the channel authorization yields a second access token. The
    // reset below is made with it, not with the user's own bearer.
    const ProtocolReply rp = m_client.Post("auth/login", m_client.LoginBody(), m_client.Channel());
    const std::string rpBearer = "Bearer " + rp.json.at("accessToken").as_string();
    const auto who = Body({{"user", "an.nguyen"}, {"userType", "USERNAME"}});
    const std::string id = Request("owner/resetPassword", who, rpBearer);
    ASSERT_FALSE(id.empty());
    const auto codes = m_service.OneTimeCodes();
    // The request step delivers exactly one code, to the account's email address, and the
    // fixture's sign-in delivered none.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].destination, "an.nguyen@example.com");
    EXPECT_EQ(codes[0].code.size(), 6u);
    // LastOneTimeCode gives the same value as the single entry in the list.
    EXPECT_EQ(m_service.LastOneTimeCode(), codes[0].code);

    // The confirm body copies the user fields and adds the request ID, the delivered code and the
    // new password.
    value confirm = who;
    confirm["requestType"] = value::string("confirm");
    confirm["requestID"] = value::string(id);
    confirm["authorizeCode"] = value::string(codes[0].code);
    confirm["newPassword"] = value::string("Brand@New2025");
    const ProtocolReply reply = m_client.Post("owner/resetPassword", confirm, rpBearer);
    ASSERT_EQ(reply.Error(), 0) << reply.text;

    // SignIn throws std::runtime_error when refused, so only the new password works afterwards.
    EXPECT_NO_THROW(m_client.SignIn("an.nguyen", "Brand@New2025"));
    EXPECT_THROW(m_client.SignIn("an.nguyen", "Demo@2024pw"), std::runtime_error);
    // A used request cannot be confirmed again.
    EXPECT_NE(m_client.Post("owner/resetPassword", confirm, rpBearer).Error(), 0);
}

// name labels the generated test. wrongCode and lockCode are the errors each flow returns for a
// wrong code and for the lock that follows, as the instantiation below sets them.
struct WrongCodeCase {
    const char* name;
    const char* operation;
    int wrongCode;
    int lockCode;
};

class WrongCodeTest : public OneTimeCodeTest, public ::testing::WithParamInterface<WrongCodeCase> {
protected:
    // The request and a confirm body with a wrong code, per flow.
    std::pair<value, std::string> Start(const std::string& operation)
    {
        if (operation == "owner/resetPassword") {
            auto who = Body({{"user", "an.nguyen"}, {"userType", "USERNAME"}});
            // This flow uses the user's own bearer, not the second token used in the reset test
            // above.
            const std::string id = Request(operation, who, m_bearer);
            who["authorizeCode"] = value::string("000000x");
            who["newPassword"] = value::string("Brand@New2025");
            who["requestID"] = value::string(id);
            return {who, id};
        }
        if (operation == "owner/changeEmail") {
            const std::string id = Request(operation, Body({{"newEmail", "an.new@example.com"}}), m_bearer);
            auto body = Body({{"otpOldEmail", CodeFor(id, "an.nguyen@example.com")}, {"otpNewEmail", "999999x"}});
            body["requestID"] = value::string(id);
            return {body, id};
        }
        if (operation == "credentials/resetPassphrase") {
            auto body = Body({{"credentialID", "cred-an-signing-01"}});
            const std::string id = Request(operation, body, m_bearer);
            body["authorizeCode"] = value::string("000000x");
            body["newPassphrase"] = value::string("Fresh@Pass1");
            body["requestID"] = value::string(id);
            return {body, id};
        }
        // credentials/changePhone
        auto body = Body({{"credentialID", "cred-an-signing-01"}});
        auto request = body;
        request["newPhone"] = value::string("+84900000001");
        const std::string id = Request(operation, request, m_bearer);
        body["otpOldPhone"] = value::string("000000x");
        body["otpNewPhone"] = value::string(CodeFor(id, "+84900000001"));
        body["requestID"] = value::string(id);
        return {body, id};
    }
};

TEST_P(WrongCodeTest, WrongCodesCountDownThenLock)
{
    // With maxAttempts 3, the two wrong answers report 2 and then 1 remaining. The third locks the
    // flow, with tempLockoutDuration equal to lockoutMinutes, 20.
    m_service.ChangeSettings(value::parse(R"({"maxAttempts": 3, "lockoutMinutes": 20})"));
    auto [confirm, id] = Start(GetParam().operation);
    confirm["requestType"] = value::string("confirm");
    for (int remaining : {2, 1}) {
        const ProtocolReply reply = m_client.Post(GetParam().operation, confirm, m_bearer);
        EXPECT_EQ(reply.Error(), GetParam().wrongCode) << reply.text;
        EXPECT_EQ(reply.json.at("remainingCounter").as_integer(), remaining);
    }
    const ProtocolReply locked = m_client.Post(GetParam().operation, confirm, m_bearer);
    EXPECT_EQ(locked.Error(), GetParam().lockCode) << locked.text;
    EXPECT_EQ(locked.json.at("tempLockoutDuration").as_integer(), 20);

    // While locked, a new request step is refused with the same lock.
    auto again = confirm;
    again["requestType"] = value::string("request");
    again["newEmail"] = value::string("an.new@example.com");
    again["newPhone"] = value::string("+84900000001");
    const ProtocolReply refused = m_client.Post(GetParam().operation, again, m_bearer);
    EXPECT_EQ(refused.Error(), GetParam().lockCode) << refused.text;
    // Only a positive value is checked here, not the full 20.
    EXPECT_GT(refused.json.at("tempLockoutDuration").as_integer(), 0);
}

// Each instance is named from the case's name field, which holds only letters and underscores, as
// test names require.
INSTANTIATE_TEST_SUITE_P(Flows, WrongCodeTest,
                         ::testing::Values(WrongCodeCase{"password_reset", "owner/resetPassword", 3000, 3011},
                                           WrongCodeCase{"account_email", "owner/changeEmail", 3000, 3011},
                                           WrongCodeCase{"passphrase_reset", "credentials/resetPassphrase", 1004, 1005},
                                           WrongCodeCase{"credential_phone", "credentials/changePhone", 1004, 1005}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OneTimeCodeTest, AccountEmailChangeNeedsBothCodes)
{
    const std::string id = Request("owner/changeEmail", Body({{"newEmail", "an.new@example.com"}}), m_bearer);
    const std::string oldCode = CodeFor(id, "an.nguyen@example.com");
    const std::string newCode = CodeFor(id, "an.new@example.com");
    ASSERT_FALSE(oldCode.empty());
    ASSERT_FALSE(newCode.empty());
    auto confirm =
        Body({{"otpOldEmail", newCode}, {"otpNewEmail", oldCode}, {"requestID", id}, {"requestType", "confirm"}});
    // The codes are right but in each other's places, and the reply is 3000. The same request is
    // then confirmed successfully, so this attempt did not use it up.
    EXPECT_EQ(m_client.Post("owner/changeEmail", confirm, m_bearer).Error(), 3000);  // swapped codes
    confirm["otpOldEmail"] = value::string(oldCode);
    confirm["otpNewEmail"] = value::string(newCode);
    ASSERT_EQ(m_client.Post("owner/changeEmail", confirm, m_bearer).Error(), 0);
    // The new address is stored under ownerInfo.email in the user's data.
    EXPECT_EQ(User("an.nguyen").at("ownerInfo").at("email").as_string(), "an.new@example.com");
}

TEST_F(OneTimeCodeTest, ConfirmWithoutARequestIsRefused)
{
    // The request ID is empty, so there is no request step to confirm.
    auto confirm = Body({{"otpOldEmail", "123456"},
                         {"otpNewEmail", "123456"},
                         {"requestID", ""},
                         {"requestType", "confirm"},
                         {"credentialID", "cred-an-signing-01"}});
    EXPECT_NE(m_client.Post("owner/changeEmail", confirm, m_bearer).Error(), 0);
    // The credential flow must return exactly 1006; the account flow only has to refuse.
    EXPECT_EQ(m_client.Post("credentials/changeEmail", confirm, m_bearer).Error(), 1006);
}

TEST_F(OneTimeCodeTest, CredentialEmailChangeStoresTheNewAddress)
{
    auto request = Body({{"credentialID", "cred-an-signing-01"}, {"newEmail", "sign@example.com"}});
    const std::string id = Request("credentials/changeEmail", request, m_bearer);
    // One code goes to the account's address and one to the new address, both under the same
    // request ID.
    auto confirm = Body({{"credentialID", "cred-an-signing-01"},
                         {"otpOldEmail", CodeFor(id, "an.nguyen@example.com")},
                         {"otpNewEmail", CodeFor(id, "sign@example.com")},
                         {"requestID", id},
                         {"requestType", "confirm"}});
    ASSERT_EQ(m_client.Post("credentials/changeEmail", confirm, m_bearer).Error(), 0);
    EXPECT_EQ(Credential("cred-an-signing-01").at("authorizationEmail").as_string(), "sign@example.com");

    auto info = Body({{"credentialID", "cred-an-signing-01"}, {"certificates", "none"}});
    info["authInfo"] = value::boolean(true);
    // credentials/info with "none" returns the stored address, so the change shows through the
    // protocol as well as in Data().
    EXPECT_EQ(m_client.Post("credentials/info", info, m_bearer).json.at("authorizationEmail").as_string(),
              "sign@example.com");
}

TEST_F(OneTimeCodeTest, PassphraseResetAndPhoneChangeWithTheDeliveredCodes)
{
    auto reset = Body({{"credentialID", "cred-an-company-02"}});
    const std::string resetId = Request("credentials/resetPassphrase", reset, m_bearer);
    reset["requestType"] = value::string("confirm");
    reset["requestID"] = value::string(resetId);
    // The passphrase-reset code goes to the account's email address.
    reset["authorizeCode"] = value::string(CodeFor(resetId, "an.nguyen@example.com"));
    reset["newPassphrase"] = value::string("Fresh@Pass2");
    ASSERT_EQ(m_client.Post("credentials/resetPassphrase", reset, m_bearer).Error(), 0);
    EXPECT_EQ(Credential("cred-an-company-02").at("passphrase").as_string(), "Fresh@Pass2");

    // The credential has no phone yet: the code for the old number goes to the account's address.
    auto request = Body({{"credentialID", "cred-an-company-02"}, {"newPhone", "0909 998 877"}});
    const std::string phoneId = Request("credentials/changePhone", request, m_bearer);
    const std::string oldCode = CodeFor(phoneId, "an.nguyen@example.com");
    ASSERT_FALSE(oldCode.empty());
    auto confirm = Body({{"credentialID", "cred-an-company-02"},
                         {"otpOldPhone", "1234"},
                         {"otpNewPhone", CodeFor(phoneId, "0909 998 877")},
                         {"requestID", phoneId},
                         {"requestType", "confirm"}});
    // The wrong old code "1234" gets 1004. The same confirm with the right old code then succeeds,
    // so one wrong answer does not void the request.
    EXPECT_EQ(m_client.Post("credentials/changePhone", confirm, m_bearer).Error(), 1004);
    confirm["otpOldPhone"] = value::string(oldCode);
    ASSERT_EQ(m_client.Post("credentials/changePhone", confirm, m_bearer).Error(), 0);
    EXPECT_EQ(Credential("cred-an-company-02").at("authorizationPhone").as_string(), "0909 998 877");
}

TEST_F(OneTimeCodeTest, PhoneNumbersInTheFormsPeopleWriteThem)
{
    // Accepted forms: a leading 0 or +84, written solid or in groups separated by single spaces.
    // Refused forms: double, leading or trailing spaces, hyphens, a number too short, a bare "+",
    // and 16 digits.
    const struct {
        const char* phone;
        bool accepted;
    } cases[] = {
        {"0909 998 877", true},   {"+84909998877", true}, {"0909998877", true},       {"+84 909 998 877", true},
        {"0909  998 877", false}, {" 0909998877", false}, {"0909998877 ", false},     {"0909-998-877", false},
        {"0909 998", false},      {"+", false},           {"1234567890123456", false}};
    for (const auto& c : cases) {
        auto request =
            Body({{"credentialID", "cred-an-signing-01"}, {"newPhone", c.phone}, {"requestType", "request"}});
        // Only the request step is sent, and a zero error is compared as a boolean with the
        // expected outcome.
        EXPECT_EQ(m_client.Post("credentials/changePhone", request, m_bearer).Error() == 0, c.accepted) << c.phone;
    }
}

TEST_F(OneTimeCodeTest, MalformedNewContactIsRefusedBeforeAnyCode)
{
    auto request = Body({{"credentialID", "cred-an-signing-01"}, {"newPhone", "09-abc"}, {"requestType", "request"}});
    EXPECT_NE(m_client.Post("credentials/changePhone", request, m_bearer).Error(), 0);
    // The code list is still empty, so the number is checked before any code is made or delivered.
    EXPECT_TRUE(m_service.OneTimeCodes().empty());
}

TEST_F(OneTimeCodeTest, PassphraseChangeChecksTheCurrentPassphrase)
{
    // With maxAttempts 2, one wrong answer leaves 1.
    m_service.ChangeSettings(value::parse(R"({"maxAttempts": 2, "lockoutMinutes": 5})"));
    auto body =
        Body({{"credentialID", "cred-an-signing-01"}, {"oldPassphrase", "wrong"}, {"newPassphrase", "Fresh@Pass1"}});
    ProtocolReply reply = m_client.Post("credentials/changePassphrase", body, m_bearer);
    EXPECT_EQ(reply.Error(), 1004);
    EXPECT_EQ(reply.json.at("remainingCounter").as_integer(), 1);

    body["oldPassphrase"] = value::string("Pass@an01");
    body["newPassphrase"] = value::string("short");
    // The right current passphrase paired with a too-short new one gets 3043, and nothing is
    // stored.
    EXPECT_EQ(m_client.Post("credentials/changePassphrase", body, m_bearer).Error(), 3043);
    body["newPassphrase"] = value::string("Fresh@Pass1");
    ASSERT_EQ(m_client.Post("credentials/changePassphrase", body, m_bearer).Error(), 0);
    EXPECT_EQ(Credential("cred-an-signing-01").at("passphrase").as_string(), "Fresh@Pass1");

    // Two wrong answers lock the credential, not the other one.
    body["oldPassphrase"] = value::string("wrong");
    // This first wrong answer is not checked; the second one reaches the limit of 2 and locks for
    // lockoutMinutes, 5.
    m_client.Post("credentials/changePassphrase", body, m_bearer);
    reply = m_client.Post("credentials/changePassphrase", body, m_bearer);
    EXPECT_EQ(reply.Error(), 1005);
    EXPECT_EQ(reply.json.at("tempLockoutDuration").as_integer(), 5);
    auto other = Body(
        {{"credentialID", "cred-an-company-02"}, {"oldPassphrase", "Pass@an02"}, {"newPassphrase", "Fresh@Pass2"}});
    // The other credential still changes, so the lock applies to one credential only.
    EXPECT_EQ(m_client.Post("credentials/changePassphrase", other, m_bearer).Error(), 0);
}

TEST_F(OneTimeCodeTest, AccountPasswordChange)
{
    auto body = Body({{"oldPassword", "not-it-at-all"}, {"newPassword", "Brand@New2025"}});
    const ProtocolReply wrong = m_client.Post("owner/changePassword", body, m_bearer);
    EXPECT_EQ(wrong.Error(), 3000);
    // No settings were changed, and one wrong answer leaves 4. By the pattern above, where 3
    // attempts left 2, that fits a limit of five.
    EXPECT_EQ(wrong.json.at("remainingCounter").as_integer(), 4);
    body["oldPassword"] = value::string("Demo@2024pw");
    ASSERT_EQ(m_client.Post("owner/changePassword", body, m_bearer).Error(), 0);
    EXPECT_NO_THROW(m_client.SignIn("an.nguyen", "Brand@New2025"));
}

}  // namespace
}  // namespace kestrum::test
