// The forgotten-password flow against the local service (one-time code from its control
// interface), and the rules of the entry dialog.
#include <gtest/gtest.h>

#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "signin/LoginThread.h"
#include "signin/ResetEntryRules.h"
#include "signin/ResetPasswordThread.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"

using kestrum::test::ScriptedReply;

namespace {

// Each test starts with a reset shared service and a scripted view for an.nguyen that carries the
// saved service settings. m_recorder is a fixture member, so it is in place before any flow in the
// test body runs.
class ResetPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first keeps state left by an earlier test away from this one; the settings are
        // saved only after the reset.
        ResetSharedService();
        m_view = std::make_shared<ScriptedLoginView>();
        m_view->SetSettings(SaveServiceSettings());
        m_view->user = u"an.nguyen";
    }
    // Whether the service now takes `password` for an.nguyen.
    bool PasswordWorks(const std::u16string& password)
    {
        // A fresh view, not m_view, so this check does not touch the counts and entries the test
        // reads from m_view.
        auto view = std::make_shared<ScriptedLoginView>();
        view->user = u"an.nguyen";
        view->password = password;
        SeamRecorder quiet;
        LoginThread(view);
        // LoginThread runs to its end before returning. The helper counts a sign-in as accepted
        // exactly when it left an end code on the view.
        return view->endCode.has_value();
    }

    SeamRecorder m_recorder;
    std::shared_ptr<ScriptedLoginView> m_view;
};

TEST_F(ResetPasswordTest, AWrongCodeAsksAgainAndTheRightOneResets)
{
    // The code is known only once it was sent: the entry is filled in when asked for.
    m_view->resetEntries.push_back(std::make_pair(u"000000", u"NewPass@2025"));
    // The only scripted entry holds a wrong code. The flow sends the code, refuses the entry and
    // shows the entry again; with no scripted entry left, that second showing ends the flow.
    ResetPasswordThread(m_view);
    // Cancelled after the wrong code: nothing more.
    ASSERT_EQ(m_recorder.Texts(),
              (std::vector<std::u16string>{En(kTextCodeSent),
                                           u"The password or code is incorrect. You have 4 attempts left."}));
    // Two showings: the one answered with the wrong code, and the one that ends the flow.
    EXPECT_EQ(m_view->resetEntriesShown, 2);

    // The second round needs a view that reads the code only when asked. Its settings are taken
    // from a freshly set up m_view.
    m_recorder.Clear();
    m_view = std::make_shared<ScriptedLoginView>();
    m_view->SetSettings(SaveServiceSettings());
    m_view->user = u"an.nguyen";
    // The code exists only after the service sent it, so the override fetches it from the service
    // at the moment the entry is shown and pairs it with the new password.
    struct CodeAtAsk : ScriptedLoginView {
        std::optional<std::pair<std::u16string, std::u16string>> RunResetEntry() override
        {
            ++resetEntriesShown;
            return std::make_pair(Utf8ToWide(SharedService().LastOneTimeCode()), std::u16string(u"NewPass@2025"));
        }
    };
    auto view = std::make_shared<CodeAtAsk>();
    view->SetSettings(m_view->Settings());
    view->user = u"an.nguyen";
    ResetPasswordThread(view);
    EXPECT_EQ(m_recorder.Texts(), (std::vector<std::u16string>{En(kTextCodeSent), En(kTextPasswordChanged)}));
    EXPECT_EQ(m_recorder.Boxes().back().caption, En(kCaptionSuccess));
    // The new password must now sign in, which shows the reset reached the service and not just
    // the message.
    EXPECT_TRUE(PasswordWorks(u"NewPass@2025"));

    // Across both rounds there are at least two calls to owner/resetPassword, and the first
    // carries a Bearer token; rfind from position 0 matches only a prefix.
    const auto requests = SharedService().RequestsTo("owner/resetPassword");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().Header("Authorization").rfind("Bearer ", 0), 0u);
}

TEST_F(ResetPasswordTest, CancellingTheEntryEndsSilentlyAfterTheCodeWasSent)
{
    // m_view has no scripted entries, so the entry shown after the code was sent is cancelled at
    // once.
    ResetPasswordThread(m_view);
    EXPECT_EQ(m_recorder.Texts(), (std::vector<std::u16string>{En(kTextCodeSent)}));
    // Exactly one call, the request that sent the code; the cancelled entry adds none.
    EXPECT_EQ(SharedService().RequestsTo("owner/resetPassword").size(), 1u);
}

TEST_F(ResetPasswordTest, ARefusedRelyingPartyRequestsNoCode)
{
    // auth/login answers with a refusal (error 1003) of the relying-party sign-in. Its
    // errorDescription is shown unchanged, and the flow stops before any code is requested.
    SharedService().QueueReply(
        ScriptedReply{"auth/login", 200, "application/json", R"({"error":1003,"errorDescription":"channel refused"})"});
    ResetPasswordThread(m_view);
    EXPECT_EQ(m_recorder.Texts(), (std::vector<std::u16string>{u"channel refused"}));
    EXPECT_TRUE(SharedService().RequestsTo("owner/resetPassword").empty());
}

TEST_F(ResetPasswordTest, ARefusedCodeOf1004AsksAgainWithTheAttemptsLeft)
{
    // Replies queued for one operation are used in turn. The first call gets the service's real
    // reply, so a real code is sent; the second call, the first reset attempt, gets a 1004 with 3
    // attempts left.
    SharedService().QueueReply(ScriptedReply{"owner/resetPassword", std::nullopt, "", ""});  // the real request step
    SharedService().QueueReply(ScriptedReply{"owner/resetPassword", 200, "application/json",
                                             R"({"error":1004,"errorDescription":"wrong code","remainingCounter":3})"});
    struct SecondWithTheCode : ScriptedLoginView {
        std::optional<std::pair<std::u16string, std::u16string>> RunResetEntry() override
        {
            // The post-increment makes the first showing give a wrong code and the second the code
            // the service sent. The 1004 reply's remainingCounter of 3 becomes the attempt count
            // in the message.
            const std::u16string code =
                resetEntriesShown++ == 0 ? u"111111" : Utf8ToWide(SharedService().LastOneTimeCode());
            return std::make_pair(code, std::u16string(u"NewPass@2025"));
        }
    };
    auto view = std::make_shared<SecondWithTheCode>();
    view->SetSettings(m_view->Settings());
    view->user = u"an.nguyen";
    LogTail log;
    ResetPasswordThread(view);
    EXPECT_EQ(m_recorder.Texts(),
              (std::vector<std::u16string>{En(kTextCodeSent), u"The code is incorrect. You have 3 attempts left.",
                                           En(kTextPasswordChanged)}));
    // The second box, the 1004 message, carries the error icon.
    EXPECT_EQ(m_recorder.Boxes()[1].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(view->resetEntriesShown, 2);
    // The service's error number and description are also written to the log in this form.
    EXPECT_TRUE(log.Contains("Error: 1004. Message: wrong code"));
    EXPECT_TRUE(PasswordWorks(u"NewPass@2025"));
}

TEST_F(ResetPasswordTest, ALockedAccountEndsTheFlow)
{
    SharedService().QueueReply(ScriptedReply{"owner/resetPassword", std::nullopt, "", ""});  // the real request step
    SharedService().QueueReply(
        ScriptedReply{"owner/resetPassword", 200, "application/json", R"({"error":3011,"tempLockoutDuration":30})"});
    m_view->resetEntries.push_back(std::make_pair(u"123456", u"NewPass@2025"));
    // A second entry is scripted so that a renewed showing would find one; a count of 1 proves the
    // flow did not ask again.
    m_view->resetEntries.push_back(std::make_pair(u"123456", u"NewPass@2025"));
    ResetPasswordThread(m_view);
    EXPECT_EQ(m_recorder.Texts(),
              (std::vector<std::u16string>{En(kTextCodeSent),
                                           u"Too many failed attempts. Access is locked for 30 minutes."}));
    EXPECT_EQ(m_view->resetEntriesShown, 1);
}

TEST(ResetEntryRulesTest, FirstFailingRuleOfEachMode)
{
    // mode picks the rule set, 0 for reset and 1 for change. key is the error expected first, or
    // nullopt when all values pass.
    struct Case {
        int mode;
        std::u16string first, second, confirmation;
        std::optional<std::u16string> key;
    };
    const std::u16string good = u"Abcdef12";
    // The cases pin the bounds. A reset code of 3 or 17 characters fails, while 4 and 16 pass. A
    // reset password of 5 fails, while 8 and 32 pass. In change mode 7 and 33 fail and 8 passes.
    // Mode 2 passes the valid reset values.
    const std::vector<Case> cases{
        // reset: a one-time code of 4 to 16 characters, then the new password
        {0, u"", u"", u"", kErrorEnterCode},
        {0, u"123", good, good, kErrorCodeLength},
        {0, std::u16string(17, u'1'), good, good, kErrorCodeLength},
        {0, u"1234", u"", u"", kErrorEnterNewPassword},
        {0, u"1234", good, u"", kErrorConfirmNewPassword},
        {0, u"1234", good, u"Abcdef13", kErrorPasswordMismatch},
        {0, u"1234", u"short", u"short", kErrorPasswordLength},
        {0, u"1234", good, good, std::nullopt},
        {0, std::u16string(16, u'1'), std::u16string(32, u'p'), std::u16string(32, u'p'), std::nullopt},
        {2, u"1234", good, good, std::nullopt},
        // change: the current secret, then a different new one
        {1, u"", good, good, kErrorEnterCurrentPassphrase},
        {1, u"1234567", good, good, kErrorPassphraseLength},
        {1, good, u"", u"", kErrorEnterNewPassphrase},
        {1, good, good, good, kErrorPassphraseUnchanged},
        {1, good, u"Other123", u"", kErrorConfirmNewPassphrase},
        {1, good, u"Other123", u"Other124", kErrorPassphraseMismatch},
        {1, good, std::u16string(33, u'p'), std::u16string(33, u'p'), kErrorPassphraseLength},
        {1, good, u"Other123", u"Other123", std::nullopt},
    };
    // ASSERT stops at the first case whose pass or fail outcome differs. The key is compared only
    // when a problem was expected and found.
    for (const Case& c : cases) {
        const auto problem = CheckResetEntry(c.mode, c.first, c.second, c.confirmation);
        ASSERT_EQ(problem.has_value(), c.key.has_value()) << c.mode << " " << WideToUtf8(c.first);
        if (problem) {
            EXPECT_EQ(problem->key, *c.key) << c.mode << " " << WideToUtf8(c.first);
        }
    }
    // Length problems also carry their bounds: the reset code's low bound is 4, and the change
    // mode's high bound is 32.
    EXPECT_EQ(CheckResetEntry(0, u"12", u"", u"")->low, 4);
    EXPECT_EQ(CheckResetEntry(1, u"12", u"", u"")->high, 32);
}

}  // namespace
