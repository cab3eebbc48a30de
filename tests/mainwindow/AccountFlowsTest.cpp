/*
 * Tests the main window's account logic in two halves. First come pure checks: the order in which
 * password and email inputs are refused, when an access token is due, the mapping between lifetime
 * list positions and stored minutes, and the savers that write one choice into the settings file.
 * AccountServiceTest then runs the password and email change calls against the local service,
 * really signed in. Scripted replies reach each refusal branch, and every message box shown is
 * recorded so its text can be compared.
 */
#include "mainwindow/AccountFlows.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <vector>

namespace {

using kestrum::test::LocalService;
using kestrum::test::ProtocolClient;
using kestrum::test::ScriptedReply;

// The English text for a key, to compare with the text the code shows.
std::u16string L(std::u16string_view key)
{
    return GetLangText(kLangEnglish, key);
}

TEST(AccountChecksTest, PasswordChecksInTheirOrder)
{
    TestInstallation installation;
    // The text cache is reset before and after, so texts cached by another test or language cannot
    // leak across.
    ResetLangTextCacheForTesting();
    const std::u16string length = u"The password must be 8 to 32 characters long.";
    const std::u16string ok8 = u"Abcdefg1", ok32(32, u'x'), seven = u"Abcdef1";
    // Each case gets past the checks that earlier cases hit and fails a later one. The last two
    // pass, showing that 8 and 32 characters are both accepted, for either password.
    struct Case {
        std::u16string oldPw, newPw, confirm, expected;
    } cases[] = {
        {u"", u"", u"", L(kErrorEnterCurrentPassword)},
        {seven, u"Newpassw0rd", u"Newpassw0rd", length},
        {std::u16string(33, u'x'), u"Newpassw0rd", u"Newpassw0rd", length},
        {ok8, u"", u"", L(kErrorEnterNewPassword)},
        {ok8, ok8, u"", L(kErrorPasswordUnchanged)},
        {ok8, u"Newpassw0rd", u"", L(kErrorConfirmNewPassword)},
        {ok8, u"Newpassw0rd", u"newpassw0rd", L(kErrorPasswordMismatch)},
        {ok8, u"short", u"short", length},
        {ok32, ok8, ok8, u""},
        {ok8, ok32, ok32, u""},
    };
    for (const Case& c : cases) {
        // A nullopt result means every check passed, and value_or turns it into the empty expected
        // text.
        const auto failure = CheckPasswordChange(kLangEnglish, c.oldPw, c.newPw, c.confirm);
        // Streams the old and new passwords so that a failing case names itself.
        EXPECT_EQ(failure.value_or(u""), c.expected) << WideToUtf8(c.oldPw) << " / " << WideToUtf8(c.newPw);
    }
    EXPECT_EQ(CheckNewEmail(kLangEnglish, u"").value_or(u""), L(kErrorEnterNewEmail));
    // A domain without a dot is refused, while an empty address gets its own message.
    EXPECT_EQ(CheckNewEmail(kLangEnglish, u"an@example").value_or(u""), L(kErrorInvalidEmail));
    EXPECT_FALSE(CheckNewEmail(kLangEnglish, u"an@example.com"));
    ResetLangTextCacheForTesting();
}

TEST(AccountChecksTest, TokenDueWhenAsOldAsItsLifetimeOrDatedAhead)
{
    ConfigData config;
    // One hour, in the seconds std::time_t counts, against which the stamp's age is measured.
    config.restAPI.lifeTime = 3600;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    const auto at = [&](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        // The sign-in time is stored as local time, fourteen digits from year to second, so
        // localtime_r is used rather than UTC.
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
        config.restAPI.loginedTime = Utf8ToWide(stamp);
    };
    at(now - 60);
    EXPECT_FALSE(IsAccessTokenDue(config, now));
    // A stamp exactly as old as the lifetime is already due, so the bound is inclusive.
    at(now - 3600);
    EXPECT_TRUE(IsAccessTokenDue(config, now));
    // A stamp a day in the future counts as due, not as fresh.
    at(now + 86400);
    EXPECT_TRUE(IsAccessTokenDue(config, now));
}

TEST(LifetimeTest, PositionsAndStoredMinutes)
{
    // The stored minutes for each list position, in order. The loop checks the mapping in both
    // directions.
    const std::int32_t minutes[] = {0, 1440, 10080, 43200, 129600, 259200, 525600, -1};
    for (int i = 0; i < kLifetimeChoices; ++i) {
        EXPECT_EQ(LifetimeMinutesForPosition(i), minutes[i]);
        EXPECT_EQ(LifetimeToComboIndex(minutes[i]), i);
    }
    // A stored value not on the list falls back to the first entry, and positions outside the list
    // give 0 minutes.
    EXPECT_EQ(LifetimeToComboIndex(60), 0);
    EXPECT_EQ(LifetimeMinutesForPosition(8), 0);
    EXPECT_EQ(LifetimeMinutesForPosition(-1), 0);
}

TEST(LifetimeTest, ChoicesAreSavedAtOnce)
{
    TestInstallation installation;
    ConfigData start;
    start.cache.requireLogin = true;
    start.cache.owner_cacheEnable = false;
    start.restAPI.owner_email = u"kept@example.com";
    // The starting file sets values that the savers must either leave alone or flip.
    ASSERT_TRUE(start.Save());

    // Position 7 stores -1 and clears requireLogin, while the unrelated email survives, so the
    // saver rewrites the loaded file rather than a fresh one.
    ASSERT_TRUE(SaveLifetimeChoice(7));
    ConfigData read;
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_EQ(read.cache.owner_timeCache, -1);
    EXPECT_FALSE(read.cache.requireLogin);
    EXPECT_EQ(read.restAPI.owner_email, u"kept@example.com");

    // Not remembering the login sets requireLogin and turns caching off.
    ASSERT_TRUE(SaveRememberLogin(false));
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_TRUE(read.cache.requireLogin);
    EXPECT_FALSE(read.cache.owner_cacheEnable);
    EXPECT_EQ(read.cache.owner_timeCache, -1);  // the list keeps its choice

    ASSERT_TRUE(SaveRememberLogin(true));
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_FALSE(read.cache.requireLogin);
    EXPECT_TRUE(read.cache.owner_cacheEnable);

    ASSERT_TRUE(SaveLanguageChoice(kLangVietnamese));
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_EQ(read.langId, kLangVietnamese);
    // The language list puts English first and Vietnamese second.
    EXPECT_EQ(LanguagePosition(kLangVietnamese), 1);
    EXPECT_EQ(LanguagePosition(kLangEnglish), 0);
    EXPECT_EQ(LanguageIdForPosition(1), kLangVietnamese);
    EXPECT_EQ(LanguageIdForPosition(0), kLangEnglish);
}

// The account calls against the local signing service, signed in as a demo user.
class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLangTextCacheForTesting();
        // A real password sign-in, so the account calls carry an access token the service accepts.
        const web::json::value reply = client.SignIn("an.nguyen", "Demo@2024pw");
        config = LocalServiceSettings(service);
        config.restAPI.accessToken = Utf8ToWide(reply.at("accessToken").as_string());
        config.restAPI.owner_email = u"an.nguyen@example.com";
        // Saved so the file starts with the old address that later reads compare against.
        ASSERT_TRUE(config.Save());
    }
    void TearDown() override { ResetLangTextCacheForTesting(); }

    // Finds the one-time code the service sent to one address for a request. Returns empty when
    // there is none.
    std::string CodeFor(const std::string& requestId, const std::string& destination) const
    {
        for (const auto& c : service.OneTimeCodes())
            if (c.requestID == requestId && c.destination == destination)
                return c.code;
        return {};
    }

    // Members are constructed in declaration order. client keeps a reference to service, so it
    // must come after it.
    TestInstallation installation;
    LocalService service;
    ProtocolClient client{service};
    ConfigData config;
    MessageBoxRecorder boxes;
};

TEST_F(AccountServiceTest, PasswordChangeReachesTheServiceAndAWrongPasswordShowsTheAttemptsLeft)
{
    // A wrong current password is refused with exactly one error box.
    EXPECT_EQ(ChangeAccountPassword(config, u"Wrong@2024pw", u"Fresh@2025pw"), AccountCallResult::Refused);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, L(kCaptionError));
    // The mask keeps only the icon bits of the message box style.
    EXPECT_EQ(boxes.Boxes()[0].style & 0xF0u, unsigned(MB_ICONEXCLAMATION));
    // The attempts count must have been put into the text, not left as the "%d" placeholder.
    EXPECT_EQ(boxes.Boxes()[0].text.find(u"%d"), std::u16string::npos);

    EXPECT_EQ(ChangeAccountPassword(config, u"Demo@2024pw", u"Fresh@2025pw"), AccountCallResult::Done);
    EXPECT_EQ(boxes.Boxes().back().text, L(kTextPasswordChanged));
    EXPECT_EQ(boxes.Boxes().back().caption, L(kCaptionSuccess));
    const auto requests = service.RequestsTo("owner/changePassword");
    // Both calls reached the service. The second one carries the new password and the bearer
    // token.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Json().at("newPassword").as_string(), "Fresh@2025pw");
    EXPECT_EQ(requests[1].Header("Authorization").rfind("Bearer ", 0), 0u);
    // SignIn throws unless the service now takes the new password.
    client.SignIn("an.nguyen", "Fresh@2025pw");  // the new password signs in
}

TEST_F(AccountServiceTest, ScriptedRepliesTakeTheirBranches)
{
    // Each case pairs a reply body and status with the result and the one box text that the
    // password change must give.
    struct Case {
        std::string body;
        std::optional<int> status;
        AccountCallResult result;
        std::u16string text;
    } cases[] = {
        {R"({"error":3000,"remainingCounter":2})", 200, AccountCallResult::Refused,
         u"The password or code is incorrect. You have 2 attempts left."},
        {R"({"error":1005,"tempLockoutDuration":15})", 200, AccountCallResult::Refused,
         u"Too many failed attempts. Access is locked for 15 minutes."},
        {R"({"error":4711,"errorDescription":"<b>odd</b>"})", 200, AccountCallResult::Refused, u"<<b>odd<</b>"},
        {R"([1,2])", 200, AccountCallResult::NoReply, L(kErrorServiceUnreachable)},
        {R"({"error":0})", 500, AccountCallResult::NoReply, L(kErrorServiceUnreachable)},
    };
    for (const Case& c : cases) {
        // The scripted status and body answer this case's changePassword request.
        service.QueueReply(ScriptedReply{"owner/changePassword", c.status, "application/json", c.body});
        // Cleared on each round, so index 0 is this case's box.
        boxes.Clear();
        EXPECT_EQ(ChangeAccountPassword(config, u"Demo@2024pw", u"Fresh@2025pw"), c.result) << c.body;
        ASSERT_EQ(boxes.Count(), 1u) << c.body;
        // An unknown code shows errorDescription with each '<' doubled. A body that is not an
        // object, or a status other than 200, counts as no reply.
        EXPECT_EQ(boxes.Boxes()[0].text, c.text) << c.body;
    }
}

TEST_F(AccountServiceTest, EmailChangeInTwoStepsStoresTheNewAddress)
{
    std::u16string requestId;
    // The first step fills requestId and sends a code to both the old and the new address.
    EXPECT_EQ(RequestEmailChange(config, u"an.moi@example.com", requestId), AccountCallResult::Done);
    ASSERT_FALSE(requestId.empty());
    EXPECT_EQ(boxes.Boxes().back().text, L(kTextEmailCodesSent));
    const std::string id = WideToUtf8(requestId);
    const std::string oldCode = CodeFor(id, "an.nguyen@example.com");
    const std::string newCode = CodeFor(id, "an.moi@example.com");
    ASSERT_FALSE(oldCode.empty());
    ASSERT_FALSE(newCode.empty());

    // Codes swapped: the service refuses with the attempts left.
    EXPECT_EQ(ConfirmEmailChange(config, requestId, Utf8ToWide(newCode), Utf8ToWide(oldCode), u"an.moi@example.com"),
              AccountCallResult::Refused);
    ConfigData read;
    ASSERT_TRUE(read.LoadFromFile());
    // The refused confirmation left the stored address as it was.
    EXPECT_EQ(read.restAPI.owner_email, u"an.nguyen@example.com");

    // The old address's code first, then the new address's code.
    EXPECT_EQ(ConfirmEmailChange(config, requestId, Utf8ToWide(oldCode), Utf8ToWide(newCode), u"an.moi@example.com"),
              AccountCallResult::Done);
    EXPECT_EQ(boxes.Boxes().back().text, L(kTextEmailChanged));
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_EQ(read.restAPI.owner_email, u"an.moi@example.com");
    // The last changeEmail request is the confirmation, tied to the id the first step returned.
    const auto confirm = service.RequestsTo("owner/changeEmail").back().Json();
    EXPECT_EQ(confirm.at("requestType").as_string(), "confirm");
    EXPECT_EQ(confirm.at("requestID").as_string(), id);
}

TEST_F(AccountServiceTest, AConfirmationWithoutARequestIsSentAndRefused)
{
    // An empty request id is not caught locally: it is sent as one request, and the service
    // refuses it.
    EXPECT_EQ(ConfirmEmailChange(config, u"", u"123456", u"654321", u""), AccountCallResult::Refused);
    ASSERT_EQ(service.RequestsTo("owner/changeEmail").size(), 1u);
    ConfigData read;
    ASSERT_TRUE(read.LoadFromFile());
    EXPECT_EQ(read.restAPI.owner_email, u"an.nguyen@example.com");
}

TEST_F(AccountServiceTest, LockoutCodesShowTheLockoutTimeWhereEachCallReadsThem)
{
    // The three calls are wrapped so one table can drive them all.
    const auto password = [&] { return ChangeAccountPassword(config, u"Demo@2024pw", u"Fresh@2025pw"); };
    const auto request = [&] {
        std::u16string requestId;
        return RequestEmailChange(config, u"an.moi@example.com", requestId);
    };
    const auto confirm = [&] {
        return ConfirmEmailChange(config, u"req-1", u"111111", u"222222", u"an.moi@example.com");
    };
    const std::u16string locked = u"Too many failed attempts. Access is locked for 9 minutes.";
    // Each call reads its own set of codes as a lockout: 1005 and 3002 for the password change,
    // and 1005, 3002 and 3011 for both email steps. Any other code shows errorDescription instead.
    struct Case {
        const char* path;
        std::function<AccountCallResult()> call;
        int code;
        std::u16string text;
    } cases[] = {
        {"owner/changePassword", password, 1005, locked},   {"owner/changePassword", password, 3002, locked},
        {"owner/changePassword", password, 3011, u"other"},  // not a lockout for this call
        {"owner/changeEmail", request, 1005, locked},       {"owner/changeEmail", request, 3002, locked},
        {"owner/changeEmail", request, 3011, locked},       {"owner/changeEmail", confirm, 1005, locked},
        {"owner/changeEmail", confirm, 3002, locked},       {"owner/changeEmail", confirm, 3011, locked},
        {"owner/changeEmail", confirm, 3003, u"other"},
    };
    for (const Case& c : cases) {
        const std::string body =
            R"({"error":)" + std::to_string(c.code) + R"(,"tempLockoutDuration":9,"errorDescription":"other"})";
        service.QueueReply(ScriptedReply{c.path, 200, "application/json", body});
        boxes.Clear();
        EXPECT_EQ(c.call(), AccountCallResult::Refused) << c.path << " " << c.code;
        ASSERT_EQ(boxes.Count(), 1u) << c.path << " " << c.code;
        EXPECT_EQ(boxes.Boxes()[0].text, c.text) << c.path << " " << c.code;
    }
    ConfigData read;
    ASSERT_TRUE(read.LoadFromFile());
    // None of the refusals changed the stored address.
    EXPECT_EQ(read.restAPI.owner_email, u"an.nguyen@example.com");
}

}  // namespace
