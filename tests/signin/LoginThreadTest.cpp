// The sign-in workers against the local signing service: which requests they make, what they
// commit to the settings file and what the user is shown.
#include <gtest/gtest.h>

#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "core/Base64.h"
#include "core/SettingsFile.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "platform/ui/Dialog.h"
#include "signin/LoginThread.h"
#include "signin/WenmoApproval.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"

#include <filesystem>
#include <thread>

using kestrum::test::ScriptedReply;

namespace {

// Eleven characters, inside the 8-to-32 range that the password-length test checks.
constexpr char16_t kDemoPassword[] = u"Demo@2024pw";

// Each test starts from a fresh shared service, a settings file aimed at it and a new scripted
// view, so tokens, messages and OK states never carry over between tests.
class LoginThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A reset here clears what the service counted in earlier tests, such as wrong attempts,
        // so every test sees the full attempt allowance.
        ResetSharedService();
        // The saved settings are kept so cases can save variants of them and start each sign-in
        // from a known file.
        m_settings = SaveServiceSettings();
        m_view = std::make_shared<ScriptedLoginView>();
        m_view->SetSettings(ConfigData{});  // the worker reloads the file first
    }

    // The worker runs on the calling thread, so when this returns every request, message and file
    // write of the attempt has happened.
    void SignIn(const std::u16string& user, const std::u16string& password, int userType = 0)
    {
        m_view->user = user;
        m_view->password = password;
        m_view->userTypeIndex = userType;
        LoginThread(m_view);
    }

    ConfigData Stored() const
    {
        ConfigData stored;
        // An unreadable settings file fails the test here rather than comparing against defaults.
        EXPECT_TRUE(stored.LoadFromFile());
        return stored;
    }

    // A committed session means the dialog ended with OK, the file holds both tokens, a 3600 s
    // lifetime and a 14-character sign-in time, and the view's settings equal the file, which
    // proves the worker replaced the empty settings it was given.
    void ExpectSignedIn(bool sso)
    {
        EXPECT_EQ(m_view->endCode, kestrum::ui::IDOK);
        const ConfigData stored = Stored();
        EXPECT_FALSE(stored.restAPI.accessToken.empty());
        EXPECT_FALSE(stored.restAPI.refreshToken.empty());
        EXPECT_EQ(stored.restAPI.lifeTime, 3600);
        EXPECT_EQ(stored.restAPI.loginedTime.size(), 14u);
        EXPECT_EQ(stored.restAPI.ssoEnabled, sso);
        EXPECT_EQ(stored.restAPI.tokenType, u"Bearer");
        EXPECT_TRUE(stored.restAPI.username.empty());
        EXPECT_EQ(m_view->Settings(), stored);
        EXPECT_TRUE(m_recorder.Boxes().empty());
    }

    // A refused attempt leaves the dialog open and stores no token, and OK is disabled first and
    // enabled again last so the user can retry.
    void ExpectNotSignedIn()
    {
        EXPECT_FALSE(m_view->endCode.has_value());
        EXPECT_TRUE(Stored().restAPI.accessToken.empty());
        ASSERT_FALSE(m_view->okStates.empty());
        EXPECT_FALSE(m_view->okStates.front());
        EXPECT_TRUE(m_view->okStates.back());
    }

    // The one message shown, as text and icon.
    void ExpectMessage(const std::u16string& text, unsigned icon)
    {
        // An ASSERT in a void helper only returns from the helper, and the test goes on after it.
        const auto boxes = m_recorder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, En(kCaptionError));
        // Only the icon bits of the style are compared, whatever buttons the box has.
        EXPECT_EQ(boxes[0].style & MB_ICONMASK, icon);
    }

    SeamRecorder m_recorder;
    ConfigData m_settings;
    std::shared_ptr<ScriptedLoginView> m_view;
};

TEST_F(LoginThreadTest, PasswordSignInCommitsTheSessionAndEndsTheDialog)
{
    // Created before the sign-in so it holds only this attempt's log lines.
    LogTail log;
    SignIn(u"an.nguyen", kDemoPassword);
    ExpectSignedIn(false);
    const ConfigData stored = Stored();
    EXPECT_EQ(stored.restAPI.owner_fullname, u"Nguyễn Văn An");
    EXPECT_EQ(stored.restAPI.owner_email, u"an.nguyen@example.com");
    EXPECT_EQ(stored.restAPI.owner_phoneNo, u"0901 234 567");
    // OK disabled at the start and enabled before the dialog ends.
    EXPECT_FALSE(m_view->okStates.front());
    EXPECT_TRUE(m_view->okStates.back());

    const auto preLogin = SharedService().RequestsTo("auth/preLogin");
    ASSERT_EQ(preLogin.size(), 1u);
    // rfind at position 0 tests that the header starts with "SSL2 ".
    EXPECT_EQ(preLogin[0].Header("Authorization").rfind("SSL2 ", 0), 0u);
    EXPECT_FALSE(preLogin[0].Json().has_field("password"));
    const auto login = SharedService().RequestsTo("auth/login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_NE(login[0].Header("Authorization").find(", Basic "), std::string::npos);
    EXPECT_TRUE(log.Contains("RESTful return {preLoginBody}: 200"));
    EXPECT_TRUE(log.Contains("RESTful return {Login}: 200"));
    // Both calls went through the attempt's one client, made (with its proxy decision) once.
    EXPECT_EQ(log.Count("Do not connect through proxy"), 1u);
}

TEST_F(LoginThreadTest, RequireLoginIsClearedOnlyWhenTheOwnerCacheAllowsIt)
{
    struct Case {
        bool cacheEnable;
        int timeCache;
        bool requireLoginAfter;
    };
    // An enabled cache with a time of 30 or -1 clears requireLogin; a time of 0 or a disabled
    // cache leaves it set.
    for (const Case c : {Case{true, 30, false}, Case{true, -1, false}, Case{true, 0, true}, Case{false, 30, true}}) {
        ConfigData settings = m_settings;
        settings.cache.owner_cacheEnable = c.cacheEnable;
        settings.cache.owner_timeCache = c.timeCache;
        settings.cache.requireLogin = true;
        // The worker reloads this file, so the variant must be on disk before the sign-in.
        ASSERT_TRUE(settings.Save());
        // A new view for each case, so end codes and OK states of the previous case cannot satisfy
        // this one.
        m_view = std::make_shared<ScriptedLoginView>();
        SignIn(u"an.nguyen", kDemoPassword);
        EXPECT_EQ(Stored().cache.requireLogin, c.requireLoginAfter) << c.cacheEnable << " " << c.timeCache;
    }
}

TEST_F(LoginThreadTest, PasswordLengthIsCheckedBeforeAnySignInRequest)
{
    struct Case {
        std::u16string password;
        bool sent;
    };
    // Blanks around the password count: it is sent as typed.
    for (const Case& c : {Case{u"1234567", false}, Case{std::u16string(33, u'x'), false}, Case{u" 234567 ", true},
                          Case{std::u16string(32, u'x'), true}}) {
        SharedService().ClearRequests();
        m_recorder.Clear();
        m_view = std::make_shared<ScriptedLoginView>();
        SignIn(u"an.nguyen", c.password);
        const auto login = SharedService().RequestsTo("auth/login");
        ASSERT_EQ(login.size(), c.sent ? 1u : 0u);
        ExpectNotSignedIn();
        if (c.sent) {
            // The service turns the demo user's wrong password down with 4 attempts left, because
            // each case starts after a reset.
            ExpectMessage(u"The password is incorrect. You have 4 attempts left.", MB_ICONWARNING);
            // The Basic credentials are "USERNAME:" and the user name, then the password as typed
            // in UTF-8, all Base64-encoded.
            const std::string basic = "Basic " + Base64Encode("USERNAME:an.nguyen:" + WideToUtf8(c.password));
            EXPECT_NE(login[0].Header("Authorization").find(basic), std::string::npos);
        } else {
            ExpectMessage(u"The password must be 8 to 32 characters long.", MB_ICONERROR);
        }
        ResetSharedService();  // the wrong attempt counts no more
    }
}

TEST_F(LoginThreadTest, RefusedSignInsShowTheirMessages)
{
    struct Case {
        const char* operation;
        int status;
        std::string body;
        std::u16string text;
        unsigned icon;
    };
    // A 503 status and a JSON array that is not an object both end up as the unreachable-service
    // message.
    const std::vector<Case> cases{
        {"auth/login", 200, R"({"error":3002,"tempLockoutDuration":30})",
         u"Too many failed attempts. Access is locked for 30 minutes.", MB_ICONWARNING},
        {"auth/preLogin", 200, R"({"error":3011,"tempLockoutDuration":7})",
         u"Too many failed attempts. Access is locked for 7 minutes.", MB_ICONWARNING},
        {"auth/preLogin", 200, R"({"error":3000,"remainingCounter":2})",
         u"The password is incorrect. You have 2 attempts left.", MB_ICONWARNING},
        // The service's text is shown as text, not markup.
        {"auth/login", 200, R"({"error":1013,"errorDescription":"Use <b>the app</b>"})", u"Use <<b>the app<</b>",
         MB_ICONERROR},
        {"auth/preLogin", 503, "down", En(kErrorServiceUnreachable), MB_ICONERROR},
        {"auth/preLogin", 200, "[1,2]", En(kErrorServiceUnreachable), MB_ICONERROR},
    };
    for (const Case& c : cases) {
        // The scripted reply stands in for the service's own answer to that one operation.
        SharedService().QueueReply(ScriptedReply{c.operation, c.status, "application/json", c.body});
        m_recorder.Clear();
        m_view = std::make_shared<ScriptedLoginView>();
        SignIn(u"an.nguyen", kDemoPassword);
        ExpectNotSignedIn();
        ExpectMessage(c.text, c.icon);
        // Drops any scripted reply that was not used, so the next case meets the service's normal
        // answers.
        SharedService().ClearScript();
    }
}

TEST_F(LoginThreadTest, AReplyWithoutAccessTokenIsNoSignIn)
{
    // An error code of 0 without an access token is still no session, and it is reported as an
    // unreachable service.
    SharedService().QueueReply(ScriptedReply{"auth/login", 200, "application/json", R"({"error":0,"expiresIn":3600})"});
    SignIn(u"an.nguyen", kDemoPassword);
    ExpectNotSignedIn();
    ExpectMessage(En(kErrorServiceUnreachable), MB_ICONERROR);
}

// The service answered, but the session could not be written (here a folder stands where the
// settings file goes once the worker has read it): the user is told that the settings could not
// be saved, not that the service could not be reached, and the dialog stays open.
TEST_F(LoginThreadTest, ASessionThatCannotBeSavedIsToldAsSuch)
{
    // With no status and hold set, the login reply is kept back until it is released, which gives
    // the test a moment after the worker has read the settings file and before it writes it.
    const ScriptedReply held{.operation = "auth/login", .status = std::nullopt, .hold = true};
    SharedService().QueueReply(held);
    const kestrum::test::HeldReplyGuard guard(SharedService());
    m_view->user = u"an.nguyen";
    m_view->password = kDemoPassword;
    std::thread worker([&] { LoginThread(m_view); });
    // Waits until the login request arrives, so the file is swapped only after the worker's
    // reload.
    const bool asked = SharedService().WaitForRequestsTo("auth/login");
    std::filesystem::remove(SettingsFilePath());
    std::filesystem::create_directories(SettingsFilePath() / "occupied");
    SharedService().ReleaseHeldReplies();
    worker.join();
    // The folder is removed before any ASSERT so that a failure cannot leave later tests without a
    // settings file.
    std::filesystem::remove_all(SettingsFilePath());

    ASSERT_TRUE(asked);
    EXPECT_FALSE(m_view->endCode.has_value());
    EXPECT_TRUE(m_view->okStates.back());
    ExpectMessage(En(kErrorSettingsNotSaved), MB_ICONERROR);
}

TEST_F(LoginThreadTest, TheStoredTokenTypeIsKeptWhateverTheReplySays)
{
    // The reply claims a DPoP token type, but the stored type must stay Bearer.
    SharedService().QueueReply(ScriptedReply{
        "auth/login", 200, "application/json",
        R"({"error":0,"accessToken":"access-1","refreshToken":"refresh-1","tokenType":"DPoP","expiresIn":3600,)"
        R"("ownerInfo":{"fullName":"An","email":"an@example.com","phone":"+84900000000"}})"});
    SignIn(u"an.nguyen", kDemoPassword);
    ExpectSignedIn(false);
    const ConfigData stored = Stored();
    EXPECT_EQ(stored.restAPI.accessToken, u"access-1");
    EXPECT_EQ(stored.restAPI.tokenType, u"Bearer");
}

TEST_F(LoginThreadTest, ApprovalAnswersWithAnErrorShowTheirMessages)
{
    struct Case {
        std::string body;
        std::u16string text;
    };
    const std::vector<Case> cases{
        {R"({"error":3000,"remainingCounter":2})", u"The password is incorrect. You have 2 attempts left."},
        {R"({"error":1005,"tempLockoutDuration":5})", u"Too many failed attempts. Access is locked for 5 minutes."},
        {R"({"error":3002,"tempLockoutDuration":6})", u"Too many failed attempts. Access is locked for 6 minutes."},
        {R"({"error":3011,"tempLockoutDuration":7})", u"Too many failed attempts. Access is locked for 7 minutes."},
    };
    // The second user is asked for the app approval, and each error is scripted as the answer to
    // that approval's login request.
    for (const Case& c : cases) {
        SharedService().QueueReply(ScriptedReply{"auth/login", 200, "application/json", c.body});
        m_recorder.Clear();
        m_view = std::make_shared<ScriptedLoginView>();
        SignIn(u"binh.tran", kDemoPassword);
        ExpectNotSignedIn();
        ExpectMessage(c.text, MB_ICONWARNING);
        // Two approval texts show that the approval dialog was up when the error came.
        ASSERT_EQ(m_view->approvalTexts.size(), 2u) << c.body;  // it was the approval that answered
    }
}

TEST_F(LoginThreadTest, AnApprovalThatFailsOutsideTheTransportEndsSilently)
{
    // A reply that cannot be read into the response record: outcome 2.
    SharedService().QueueReply(
        ScriptedReply{"auth/login", 200, "application/json", R"({"error":0,"cert":{"certificates":[1]}})"});
    // The log must show the exception, with neither a cancel nor an acceptance, and no message
    // box.
    LogTail log;
    SignIn(u"binh.tran", kDemoPassword);
    ExpectNotSignedIn();
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(m_view->approvalTexts.size(), 2u);
    EXPECT_TRUE(log.Contains("exception: "));
    EXPECT_FALSE(log.Contains("Waiting dialog cancelled"));
    EXPECT_FALSE(log.Contains("Accepted on Wenmo Mobile App"));
}

TEST_F(LoginThreadTest, PreLoginWithoutMethodHandsOverToTheDirectWorker)
{
    // User type index 1 is sent as "PERSONAL-ID", and the service's answer without a method hands
    // the attempt to the direct worker.
    SignIn(u"079123456789", kDemoPassword, 1);
    ExpectSignedIn(false);
    ASSERT_EQ(SharedService().RequestsTo("auth/getTwoFactorMethod").size(), 1u);
    const auto body = SharedService().RequestsTo("auth/getTwoFactorMethod")[0].Json();
    EXPECT_EQ(body.at("userType").as_string(), "PERSONAL-ID");
    EXPECT_FALSE(body.has_field("ssoInfo"));
    // OK stays disabled through the hand-over: never enabled before the end.
    EXPECT_TRUE(std::is_sorted(m_view->okStates.begin(), m_view->okStates.end()));
}

TEST_F(LoginThreadTest, DirectWorkerRefusesAMethodItDoesNotKnowAfterThePasswordChecks)
{
    struct Case {
        std::u16string password;
        std::u16string text;
    };
    for (const Case& c :
         {Case{u"", En(kErrorEnterPassword)}, Case{u"12345", u"The password must be 8 to 32 characters long."},
          Case{kDemoPassword, En(kErrorSignInMethodUnsupported)}}) {
        // An empty method is scripted, so each case reaches the method check only if it passes the
        // password checks first.
        SharedService().QueueReply(
            ScriptedReply{"auth/getTwoFactorMethod", 200, "application/json", R"({"error":0,"twoFactorMethod":""})"});
        m_recorder.Clear();
        LogTail log;
        m_view = std::make_shared<ScriptedLoginView>();
        m_view->user = u"079123456789";
        m_view->password = c.password;
        m_view->userTypeIndex = 1;
        // The direct worker is called on its own here, with no pre-login before it.
        DirectLoginThread(m_view);
        ExpectNotSignedIn();
        ExpectMessage(c.text, MB_ICONERROR);
        // The unsupported-method line is logged only in the case that got past both password
        // checks.
        EXPECT_EQ(log.Contains("Not support twoFactorMethod: \r\n"), c.text == En(kErrorSignInMethodUnsupported));
        // No case reaches the login request: the password checks and the unknown method each stop
        // the attempt first.
        EXPECT_TRUE(SharedService().RequestsTo("auth/login").empty());
    }
}

TEST_F(LoginThreadTest, NoneWithAnEmptyPasswordAsksForTheAppApproval)
{
    LogTail log;
    // Accepts the approval once the service holds it pending.
    m_view->approvalWait = DecideApprovalWhenHeld(true);
    SignIn(u"an.nguyen", u"");
    ExpectSignedIn(false);
    EXPECT_TRUE(log.Contains("Accepted on Wenmo Mobile App"));
    const auto login = SharedService().RequestsTo("auth/login");
    ASSERT_EQ(login.size(), 1u);
    const auto notification = login[0].Json().at("wenmoNotification");
    EXPECT_EQ(notification.at("hashAlgorithmOID").as_string(), "2.16.840.1.101.3.4.2.1");
    // Forty-four characters is the Base64 length of 32 bytes, the size of the challenge digest.
    EXPECT_EQ(notification.at("hashes").as_string().size(), 44u);
    // The dialog shows the code the app shows.
    ASSERT_EQ(m_view->approvalTexts.size(), 2u);
    EXPECT_EQ(m_view->approvalTexts[0], u":\t" + En(kTextProductName));
    EXPECT_EQ(m_view->approvalTexts[1].size(), 11u);
}

TEST_F(LoginThreadTest, WenmoNeedsAPasswordAndThenTheApproval)
{
    // Without a password this user is refused before any approval dialog opens.
    SignIn(u"binh.tran", u"");
    ExpectNotSignedIn();
    ExpectMessage(En(kErrorEnterPassword), MB_ICONERROR);
    EXPECT_TRUE(m_view->approvalTexts.empty());

    m_recorder.Clear();
    m_view = std::make_shared<ScriptedLoginView>();
    m_view->approvalWait = DecideApprovalWhenHeld(true);
    SignIn(u"binh.tran", kDemoPassword);
    ExpectSignedIn(false);
}

TEST_F(LoginThreadTest, ApprovalRefusedInTheAppShowsTheServiceText)
{
    LogTail log;
    // The approval is refused in the app, and the service's refusal is shown as an error box.
    m_view->approvalWait = DecideApprovalWhenHeld(false);
    SignIn(u"binh.tran", kDemoPassword);
    ExpectNotSignedIn();
    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_EQ(m_recorder.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(log.Contains("User cancell on Wenmo Mobile App"));
    EXPECT_TRUE(log.Contains("responseCode: 3039"));
}

TEST_F(LoginThreadTest, CancellingTheApprovalEndsTheSignInSilently)
{
    LogTail log;
    // Cancels from the dialog side only once the service has the approval pending, so the cancel
    // interrupts a request in flight.
    m_view->approvalWait = [] {
        if (SharedService().WaitForPendingApproval())
            CancelApproval();
    };
    SignIn(u"binh.tran", kDemoPassword);
    ExpectNotSignedIn();
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_TRUE(log.Contains("http_exception: "));
    EXPECT_TRUE(log.Contains("Waiting dialog cancelled"));
}

TEST_F(LoginThreadTest, AnApprovalWithoutAUsableReplyEndsSilently)
{
    LogTail log;
    // A 500 reply with a plain-text body is no usable answer: the attempt ends without a box, and
    // the log records the status and the cancelled wait.
    SharedService().QueueReply(ScriptedReply{"auth/login", 500, "text/plain", "gone"});
    SignIn(u"binh.tran", kDemoPassword);
    ExpectNotSignedIn();
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_TRUE(log.Contains("RESTful status_code: 500"));
    EXPECT_TRUE(log.Contains("Waiting dialog cancelled"));
}

}  // namespace
