/*
 * Tests the credential commands: changing and resetting a passphrase, changing the authorization
 * email or phone, editing cache settings and editing SCAL. They run against a scripted page and a
 * fake remote service. ScriptedPage implements CertPageAccess: each dialog answers from its own
 * queue, then from an optional callback, then with a default result, and it records every setup it
 * receives. Message boxes go through m_seams, which records them and returns the answers set with
 * Answer. Service() records each request and one-time code, and Script queues replies per
 * operation. Page saves a signed-in settings file with one credential, and the commands read the
 * file rather than the page's copy.
 */
#include "FlowTestSupport.h"

#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "credentials/ChangeAuthInfoRules.h"
#include "credentials/CredentialCommands.h"

#include <deque>

using ::testing::ElementsAre;

namespace {

// The page with a selected row and scripted dialog answers; records what the dialogs were given.
class ScriptedPage : public CertPageAccess {
public:
    ConfigData config;
    int selectionMark = 0;
    // When set, row n shows entry rowEntries[n], and any row past its end maps to -1.
    std::vector<int> rowEntries;  // empty: row n shows entry n
    std::deque<ResetPwResult> resetPw;
    std::deque<ChangeAuthInfoResult> changeAuthInfo;
    std::deque<CacheSettingResult> cacheSetting;
    std::deque<std::optional<int>> getInput;
    std::vector<ResetPwSetup> resetPwSetups;
    std::vector<ChangeAuthInfoSetup> changeAuthInfoSetups;
    std::vector<CacheSettingSetup> cacheSettingSetups;
    // Records SelectRow and RefreshDetail calls in order, so tests can check that a refresh
    // follows only a stored change.
    std::vector<std::string> calls;
    // Answers once the queues are empty.
    std::function<ResetPwResult(const ResetPwSetup&)> onResetPw;
    std::function<ChangeAuthInfoResult(const ChangeAuthInfoSetup&)> onChangeAuthInfo;

    ConfigData& Config() override { return config; }
    int SelectionMark() override { return selectionMark; }
    // The returned name contains "<" so tests can check how it is escaped in box text.
    std::u16string SelectRow(int row) override
    {
        calls.push_back("SelectRow(" + std::to_string(row) + ")");
        return u"An <Demo>";
    }
    int EntryOfRow(int row) override
    {
        if (rowEntries.empty())
            return row;
        return row < static_cast<int>(rowEntries.size()) ? rowEntries[row] : -1;
    }
    void RefreshDetail() override { calls.push_back("RefreshDetail"); }
    // The setup is recorded before answering, so cancelled and callback-answered dialogs are
    // counted too.
    ResetPwResult RunResetPw(const ResetPwSetup& setup) override
    {
        resetPwSetups.push_back(setup);
        if (resetPw.empty() && onResetPw)
            return onResetPw(setup);
        return Next(resetPw, ResetPwResult{});
    }
    ChangeAuthInfoResult RunChangeAuthInfo(const ChangeAuthInfoSetup& setup) override
    {
        changeAuthInfoSetups.push_back(setup);
        if (changeAuthInfo.empty() && onChangeAuthInfo)
            return onChangeAuthInfo(setup);
        return Next(changeAuthInfo, ChangeAuthInfoResult{});
    }
    CacheSettingResult RunCacheSetting(const CacheSettingSetup& setup) override
    {
        cacheSettingSetups.push_back(setup);
        return Next(cacheSetting, CacheSettingResult{});
    }
    // The prompt argument is ignored. An empty queue answers nullopt, as a cancelled input would.
    std::optional<int> RunGetInput(int) override { return Next(getInput, std::optional<int>()); }

private:
    // Pops the queue's front, or returns otherwise when empty. The default results end the dialog
    // loops; the reset test relies on this for its third, unscripted dialog.
    template <class T>
    static T Next(std::deque<T>& queue, T otherwise)
    {
        if (queue.empty())
            return otherwise;
        T front = queue.front();
        queue.pop_front();
        return front;
    }
};

// Every test gets a fresh page from Page. Its entry allows five signatures with five set and SCAL
// at 1, which the cache and SCAL tests read back.
class CredentialCommandsTest : public FlowTest {
protected:
    // A signed-in page whose row 0 shows cred-an-signing-01 (contacts as given).
    ScriptedPage Page(std::u16string email = u"an.nguyen@example.com", std::u16string phone = u"0901 234 567")
    {
        ConfigData settings = SignedIn();
        CertStorageEntry entry;
        entry.agreementUUID = u"cred-an-signing-01";
        entry.authorizationEmail = std::move(email);
        entry.authorizationPhone = std::move(phone);
        entry.MaxAllow = 5;
        entry.NumSig = 5;
        entry.SCAL = 1;
        settings.certStorage = {entry};
        // Saves the settings because commands reload them from the file. The page's config is a
        // separate copy that can diverge from it.
        EXPECT_TRUE(settings.Save());
        ScriptedPage page;
        page.config = settings;
        return page;
    }

    // A dialog closed with OK and its two entered texts.
    static ResetPwResult Entered(std::u16string first, std::u16string second)
    {
        return {IDOK, std::move(first), std::move(second)};
    }

    // The plain text of every box shown so far, in display order.
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& box : m_seams.Boxes())
            texts.push_back(PlainText(box));
        return texts;
    }

    // The one-time code sent last to a destination.
    std::string CodeFor(const std::string& destination)
    {
        std::string code;
        for (const auto& sent : Service().OneTimeCodes())
            if (sent.destination == destination)
                code = sent.code;
        EXPECT_FALSE(code.empty()) << destination;
        return code;
    }
};

// Mark -1 means no selection, and mark 3 lies past the single stored entry. Neither may show a
// box, open a dialog or send a request.
TEST_F(CredentialCommandsTest, NothingSelectedOrNoStoredEntryDoesNothing)
{
    for (const int mark : {-1, 3}) {
        SCOPED_TRACE(mark);
        ScriptedPage page = Page();
        page.selectionMark = mark;
        ChangePassphrase(page);
        ResetPassphrase(page);
        ChangeCredentialContact(page, ContactKind::Email);
        EditCacheSettings(page);
        EditScal(page);
        EXPECT_TRUE(m_seams.Boxes().empty());
        EXPECT_TRUE(page.resetPwSetups.empty() && page.changeAuthInfoSetups.empty() && page.cacheSettingSetups.empty());
        EXPECT_TRUE(Service().Requests().empty());
    }
    // Only the out-of-range mark reaches the entry lookup that logs the missing index.
    EXPECT_NE(Log().find("Certificate not found: 3"), std::string::npos);
}

// Three submissions, one request each. The first has a wrong current passphrase, the second a
// short new one, and the third succeeds. Four boxes appear: the question, the wrong-passphrase
// warning, one for the second attempt, and the information box on success.
TEST_F(CredentialCommandsTest, ChangePassphraseTriesAgainAfterAWrongPassphraseAndEndsOnSuccess)
{
    ScriptedPage page = Page();
    m_seams.Answer(IDYES);
    page.resetPw = {Entered(u"wrong-one", u"NewPass@2025"), Entered(u"Pass@an01", u"short"),
                    Entered(u"Pass@an01", u"NewPass@2025")};

    ChangePassphrase(page);

    ASSERT_EQ(page.resetPwSetups.size(), 3u);
    EXPECT_EQ(page.resetPwSetups[0].mode, 1);
    EXPECT_EQ(page.resetPwSetups[0].title, u"Change passphrase");
    EXPECT_EQ(page.resetPwSetups[0].firstLabel, u"Current passphrase");
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 4u);
    // The certificate's name is text, not markup.
    EXPECT_EQ(texts[0], u"Do you want to change the passphrase of the certificate \"An <<Demo>\"?");
    EXPECT_EQ(texts[1], u"The current passphrase is incorrect. You have 4 attempts left.");
    EXPECT_EQ(m_seams.Boxes()[3].style & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(texts[3], u"The passphrase has been changed.");
    const auto requests = Service().RequestsTo("credentials/changePassphrase");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Json().at("credentialID").as_string(), "cred-an-signing-01");
    // The final request carries the credential and a bearer header built from the config's access
    // token.
    EXPECT_EQ(requests[2].Header("Authorization"), "Bearer " + WideToUtf8(page.config.restAPI.accessToken));
}

// Each case checks how many change requests were sent and what the last box says.
TEST_F(CredentialCommandsTest, ChangePassphraseEndsOnDeclineCancelLockoutAndOtherErrors)
{
    struct Case {
        const char* name;
        int question;
        std::string scripted;  // reply of the change, empty: none
        std::size_t requests;
        std::u16string lastText;
    };
    const Case cases[] = {
        {"declined", IDNO, "", 0, u"Do you want to change the passphrase of the certificate \"An <<Demo>\"?"},
        {"locked: no duration", IDYES, R"({"error":1005,"tempLockoutDuration":30})", 1,
         u"The certificate is locked after too many wrong passphrases. Please try again later."},
        {"other error", IDYES, R"({"error":1010,"errorDescription":"Unknown credential"})", 1, u"Unknown credential"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage page = Page();
        // The service is shared across loop iterations, so its requests are cleared. Boxes are not
        // cleared, which is why only the last one is compared.
        Service().ClearRequests();
        if (!c.scripted.empty())
            Script("credentials/changePassphrase", 200, c.scripted);
        m_seams.Answer(c.question);
        page.resetPw = {Entered(u"Pass@an01", u"NewPass@2025"), Entered(u"Pass@an01", u"NewPass@2025")};
        ChangePassphrase(page);
        EXPECT_EQ(Service().RequestsTo("credentials/changePassphrase").size(), c.requests);
        EXPECT_EQ(Texts().back(), c.lastText);
    }
}

// Two wrong codes, then the third dialog gets the default result and is cancelled.
TEST_F(CredentialCommandsTest, ResetPassphraseKeepsOneRequestIdAcrossWrongCodes)
{
    ScriptedPage page = Page();
    m_seams.Answer(IDYES);
    page.resetPw = {Entered(u"000000", u"NewPass@2025"), Entered(u"000001", u"NewPass@2025")};

    ResetPassphrase(page);  // the third dialog is cancelled

    const auto requests = Service().RequestsTo("credentials/resetPassphrase");
    ASSERT_EQ(requests.size(), 3u);
    // The first request asks for a code and carries no notificationSubject. Later confirmations
    // reuse one requestID, and the attempt count drops from 4 to 3.
    EXPECT_EQ(requests[0].Json().at("requestType").as_string(), "request");
    EXPECT_FALSE(requests[0].Json().has_field("notificationSubject"));
    const std::string requestID = requests[1].Json().at("requestID").as_string();
    EXPECT_FALSE(requestID.empty());
    EXPECT_EQ(requests[2].Json().at("requestID").as_string(), requestID);
    ASSERT_EQ(page.resetPwSetups.size(), 3u);
    EXPECT_EQ(page.resetPwSetups[0].mode, 0);
    EXPECT_EQ(page.resetPwSetups[0].firstLabel, u"Authorization code");
    const auto texts = Texts();
    EXPECT_EQ(texts[1], u"A one-time code has been sent. Please check your email or phone.");
    EXPECT_EQ(texts[2], u"The code is incorrect. You have 4 attempts left.");
    EXPECT_EQ(texts[3], u"The code is incorrect. You have 3 attempts left.");

    // The code the service sent ends it.
    ScriptedPage again = Page();
    m_seams.Answer(IDYES);
    // Once its queue is empty, the fresh page's dialog types the code the service last sent, so a
    // single dialog completes the reset.
    again.onResetPw = [this](const ResetPwSetup&) {
        return Entered(Utf8ToWide(Service().LastOneTimeCode()), u"NewPass@2025");
    };
    ResetPassphrase(again);
    EXPECT_EQ(Texts().back(), u"The passphrase has been reset.");
    EXPECT_EQ(again.resetPwSetups.size(), 1u);
}

// The same 3011 reply with a 30-minute lockout is expected at both steps. Only the icon differs: a
// warning at the request step and an error at the confirmation step.
TEST_F(CredentialCommandsTest, ResetPassphraseLockoutIsAWarningAtTheRequestAndAnErrorAtTheConfirmation)
{
    const std::string locked = R"({"error":3011,"tempLockoutDuration":30})";
    for (const bool atRequest : {true, false}) {
        SCOPED_TRACE(atRequest ? "request" : "confirmation");
        ScriptedPage page = Page();
        if (atRequest) {
            Script("credentials/resetPassphrase", 200, locked);
        } else {
            Script("credentials/resetPassphrase", 200, R"({"error":0,"responseID":"r-1"})");
            Script("credentials/resetPassphrase", 200, locked);
        }
        m_seams.Answer(IDYES);
        page.resetPw = {Entered(u"123456", u"NewPass@2025")};
        ResetPassphrase(page);
        const auto boxes = m_seams.Boxes();
        EXPECT_EQ(PlainText(boxes.back()), u"Too many failed attempts. Access is locked for 30 minutes.");
        EXPECT_EQ(boxes.back().style & MB_ICONMASK, atRequest ? MB_ICONWARNING : MB_ICONERROR);
    }
}

// Error 3043 at the confirmation shows the service's description as an error and reopens the
// dialog, and the retry succeeds under the same requestID. The log keeps the raw, unescaped
// description.
TEST_F(CredentialCommandsTest, ResetConfirmationWithError3043ShowsTheServiceTextAndAsksAgainUnderTheSameRequest)
{
    ScriptedPage page = Page();
    Script("credentials/resetPassphrase", 200, R"({"error":0,"responseID":"reset-7"})");
    Script("credentials/resetPassphrase", 200, R"({"error":3043,"errorDescription":"Passphrase <policy> not met"})");
    Script("credentials/resetPassphrase", 200, R"({"error":0})");
    m_seams.Answer(IDYES);
    page.resetPw = {Entered(u"123456", u"weak"), Entered(u"123456", u"NewPass@2025")};
    const std::string logBefore = Log();

    ResetPassphrase(page);

    EXPECT_EQ(page.resetPwSetups.size(), 2u);  // the dialog came back once
    const auto requests = Service().RequestsTo("credentials/resetPassphrase");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Json().at("requestID").as_string(), "reset-7");
    EXPECT_EQ(requests[2].Json().at("requestID").as_string(), "reset-7");
    const auto boxes = m_seams.Boxes();
    ASSERT_EQ(boxes.size(), 4u);  // question, code sent, the service's text, reset
    // The box text doubles "<", while the log line checked below does not.
    EXPECT_EQ(PlainText(boxes[2]), u"Passphrase <<policy> not met");
    EXPECT_EQ(boxes[2].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(PlainText(boxes[3]), u"The passphrase has been reset.");
    EXPECT_NE(Log().substr(logBefore.size()).find("Error: 3043. Message: Passphrase <policy> not met"),
              std::string::npos);
}

// Covers lockout codes 1005, 3002 and 3011, each at the request or the confirmation step, for both
// email and phone. Each ends with a warning captioned Error that names the 15 minutes from
// tempLockoutDuration. No later dialog or request follows, and the saved settings stay
// byte-for-byte the same.
TEST_F(CredentialCommandsTest, ContactChangeLockoutsEndTheCommandWithTheLockoutWarning)
{
    for (const bool atRequest : {true, false}) {
        for (const int code : {1005, 3002, 3011}) {
            for (const ContactKind kind : {ContactKind::Email, ContactKind::Phone}) {
                const std::string operation =
                    kind == ContactKind::Email ? "credentials/changeEmail" : "credentials/changePhone";
                SCOPED_TRACE(operation + (atRequest ? " request " : " confirmation ") + std::to_string(code));
                ScriptedPage page = Page();
                Service().ClearRequests();
                const std::string before = SavedJson();
                const std::string locked = R"({"error":)" + std::to_string(code) + R"(,"tempLockoutDuration":15})";
                if (!atRequest)
                    Script(operation, 200, R"({"error":0,"responseID":"req-9"})");
                Script(operation, 200, locked);
                page.changeAuthInfo = {{1, {}, kind == ContactKind::Email ? u"new@example.org" : u"0912345678"},
                                       {1, u"1234", u"5678"}};
                const auto boxesBefore = m_seams.Boxes().size();

                ChangeCredentialContact(page, kind);

                const auto boxes = m_seams.Boxes();
                ASSERT_GT(boxes.size(), boxesBefore);
                EXPECT_EQ(PlainText(boxes.back()), u"Too many failed attempts. Access is locked for 15 minutes.");
                EXPECT_EQ(boxes.back().style & MB_ICONMASK, MB_ICONWARNING);
                EXPECT_EQ(boxes.back().caption, u"Error");
                // Nothing is asked or sent after the lockout, and nothing stored.
                EXPECT_EQ(page.changeAuthInfoSetups.size(), atRequest ? 1u : 2u);
                EXPECT_EQ(Service().RequestsTo(operation).size(), atRequest ? 1u : 2u);
                EXPECT_EQ(SavedJson(), before);
            }
        }
    }
}

// The dialogs run in this order: the new address, a resend (result 2) that sends a second request,
// wrong codes, and then the callback's correct codes. That makes four setups, one at step 0 and
// three at step 1.
TEST_F(CredentialCommandsTest, EmailChangeConfirmsBothCodesAndStoresTheNewAddress)
{
    ScriptedPage page = Page();
    page.config.certStorage[0].authorizationEmail = u"stale@copy";                // the file counts
    page.changeAuthInfo = {{1, u"an.nguyen@example.com", u"an.new@example.org"},  // new contact
                           {2, {}, {}},                                           // resend the codes
                           {1, u"999999", u"999999"}};                            // wrong codes
    page.onChangeAuthInfo = [this](const ChangeAuthInfoSetup&) {
        return ChangeAuthInfoResult{1, Utf8ToWide(CodeFor("an.nguyen@example.com")),
                                    Utf8ToWide(CodeFor("an.new@example.org"))};
    };

    ChangeCredentialContact(page, ContactKind::Email);

    ASSERT_EQ(page.changeAuthInfoSetups.size(), 4u);
    EXPECT_EQ(page.changeAuthInfoSetups[0].firstText, u"an.nguyen@example.com");
    EXPECT_EQ(page.changeAuthInfoSetups[0].step, 0);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(page.changeAuthInfoSetups[i].step, 1);
        EXPECT_EQ(page.changeAuthInfoSetups[i].firstText, u"");
    }
    // The saved address is shown without asking the service, because the entry already has one.
    EXPECT_TRUE(Service().RequestsTo("credentials/info").empty());  // the stored address is shown
    const auto requests = Service().RequestsTo("credentials/changeEmail");
    ASSERT_EQ(requests.size(), 4u);  // request, request again, wrong confirmation, confirmation
    EXPECT_EQ(requests[0].Json().at("newEmail").as_string(), "an.new@example.org");
    EXPECT_EQ(requests[0].Json().at("notificationSubject").as_string(), "Quorrin-CA Cloud: your one-time code");
    // The wrong and the correct confirmation share one requestID.
    EXPECT_EQ(requests[2].Json().at("requestID").as_string(), requests[3].Json().at("requestID").as_string());
    const auto texts = Texts();
    EXPECT_EQ(texts[2], u"The code is incorrect. You have 4 attempts left.");
    EXPECT_EQ(m_seams.Boxes()[2].style & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(texts.back(), u"The authorization email has been changed.");
    // The new address is written both to the settings file and to the page's copy.
    EXPECT_EQ(Saved().certStorage[0].authorizationEmail, u"an.new@example.org");
    EXPECT_EQ(page.config.certStorage[0].authorizationEmail, u"an.new@example.org");
}

// With no stored phone, the command queries the service for the authorization info and shows the
// number it returns. Result 8 ends the command before anything is stored.
TEST_F(CredentialCommandsTest, PhoneChangeWithoutStoredNumberAsksTheServiceAndStoresNothingUntilConfirmed)
{
    ScriptedPage page = Page(u"", u"");
    const std::string before = SavedJson();
    page.changeAuthInfo = {{8, {}, {}}};

    ChangeCredentialContact(page, ContactKind::Phone);

    const auto queries = Service().RequestsTo("credentials/info");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_TRUE(queries[0].Json().at("authInfo").as_bool());
    ASSERT_EQ(page.changeAuthInfoSetups.size(), 1u);
    EXPECT_EQ(page.changeAuthInfoSetups[0].kind, 1);
    EXPECT_EQ(page.changeAuthInfoSetups[0].firstText, u"0901 234 567");
    EXPECT_EQ(SavedJson(), before);
}

// The service has no phone for this credential, so the first dialog starts empty. At step 1 the
// callback types the codes sent to the account email and to the new phone.
TEST_F(CredentialCommandsTest, PhoneForACredentialWithoutOneCompletesWithTheCodeSentToTheAccountAddress)
{
    ScriptedPage page = Page(u"an.nguyen@example.com", u"");
    page.config.certStorage[0].agreementUUID = u"cred-an-company-02";  // no phone at the service either
    ASSERT_TRUE(page.config.Save());
    // What the user types passes the dialog's own checks before it ends.
    page.onChangeAuthInfo = [this](const ChangeAuthInfoSetup& setup) {
        ChangeAuthInfoResult typed{1, u"", u"0909 998 877"};
        if (setup.step == 1)
            typed = {1, Utf8ToWide(CodeFor("an.nguyen@example.com")), Utf8ToWide(CodeFor("0909 998 877"))};
        // Each typed entry must pass CheckChangeAuthInfo, so the flow is tested with input the
        // dialog would accept.
        EXPECT_EQ(CheckChangeAuthInfo(1, setup.step, typed.firstText, typed.secondText), std::nullopt)
            << "step " << setup.step;
        return typed;
    };

    ChangeCredentialContact(page, ContactKind::Phone);

    ASSERT_EQ(page.changeAuthInfoSetups.size(), 2u);
    EXPECT_EQ(page.changeAuthInfoSetups[0].firstText, u"");
    EXPECT_EQ(Texts().back(), u"The authorization phone number has been changed.");
    EXPECT_EQ(Saved().certStorage[0].authorizationPhone, u"0909 998 877");
}

// Error 1006 at the confirmation shows its escaped description as a warning and reopens the
// dialog. Result 8 then ends it without logging 1006 or changing the stored phone.
TEST_F(CredentialCommandsTest, ExpiredContactRequestShowsTheDescriptionAndAsksForTheCodesAgain)
{
    ScriptedPage page = Page();
    Script("credentials/changePhone", 200, R"({"error":0,"responseID":"req-1"})");
    Script("credentials/changePhone", 200, R"({"error":1006,"errorDescription":"Request <expired>"})");
    page.changeAuthInfo = {{1, u"0901 234 567", u"0911 111 111"}, {1, u"1234", u"5678"}, {8, {}, {}}};
    const std::string logBefore = Log();

    ChangeCredentialContact(page, ContactKind::Phone);

    EXPECT_EQ(page.changeAuthInfoSetups.size(), 3u);
    const auto boxes = m_seams.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(PlainText(boxes[0]), u"Codes have been sent to the current and the new phone numbers.");
    EXPECT_EQ(PlainText(boxes[1]), u"Request <<expired>");
    EXPECT_EQ(boxes[1].style & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(Log().substr(logBefore.size()).find("Error: 1006"), std::string::npos);
    EXPECT_EQ(Saved().certStorage[0].authorizationPhone, u"0901 234 567");
}

// The dialog always opens with maximum and number 5 and caching allowed. NumSig is saved only when
// caching is chosen; choosing always-ask saves caching off and keeps 5, and cancelling changes
// nothing.
TEST_F(CredentialCommandsTest, CacheSettingsStoreTheNumberOnlyWithCachingOn)
{
    struct Case {
        const char* name;
        CacheSettingResult chosen;
        bool cacheEnable;
        int numSig;
    };
    const Case cases[] = {
        {"caching on", {IDOK, 3, true}, true, 3},
        {"always ask: the number stays", {IDOK, 2, false}, false, 5},
        {"cancelled", {IDCANCEL, 1, false}, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage page = Page();
        page.cacheSetting = {c.chosen};
        EditCacheSettings(page);
        ASSERT_EQ(page.cacheSettingSetups.size(), 1u);
        EXPECT_EQ(page.cacheSettingSetups[0].maximum, 5);
        EXPECT_EQ(page.cacheSettingSetups[0].number, 5);
        EXPECT_TRUE(page.cacheSettingSetups[0].allowCache);
        const ConfigData saved = Saved();
        EXPECT_EQ(saved.certStorage[0].cacheEnable, c.cacheEnable);
        EXPECT_EQ(saved.certStorage[0].NumSig, c.numSig);
    }
}

// A confirmed input stores SCAL 2 and refreshes the detail after selecting row 0. A cancelled
// input only selects the row.
TEST_F(CredentialCommandsTest, ScalEditStoresTheValueAndRefreshesTheDetail)
{
    ScriptedPage page = Page();
    page.getInput = {2};
    EditScal(page);
    EXPECT_EQ(Saved().certStorage[0].SCAL, 2);
    EXPECT_THAT(page.calls, ElementsAre("SelectRow(0)", "RefreshDetail"));

    page.getInput = {std::nullopt};
    page.calls.clear();
    EditScal(page);
    EXPECT_THAT(page.calls, ElementsAre("SelectRow(0)"));
}

// Entry 0 cannot be decoded and has no row, and row 0 maps to entry 1. The edit must therefore
// change entry 1's SCAL and leave entry 0 at 1.
TEST_F(CredentialCommandsTest, RowsActOnTheEntryTheyShow)
{
    ScriptedPage page = Page();
    CertStorageEntry undecodable;
    undecodable.agreementUUID = u"broken";
    page.config.certStorage.insert(page.config.certStorage.begin(), undecodable);
    ASSERT_TRUE(page.config.Save());
    page.rowEntries = {1};  // row 0 shows entry 1: entry 0 has no row
    page.getInput = {2};
    EditScal(page);
    EXPECT_EQ(Saved().certStorage[0].SCAL, 1);
    EXPECT_EQ(Saved().certStorage[1].SCAL, 2);
}

// At step 0 only the second text is checked, so "not checked" as the first text passes. At step 1
// the two code lengths are checked: a 3-character first code fails, and a 17-character second code
// fails where 16 passes.
TEST(ChangeAuthInfoRules, EntryChecksOfBothSteps)
{
    struct Case {
        int kind, step;
        std::u16string first, second;
        std::optional<ChangeAuthInfoProblem> problem;
    };
    const Case cases[] = {
        {0, 0, u"not checked", u"", ChangeAuthInfoProblem{kErrorEnterNewEmail, false, false}},
        {1, 0, u"", u"", ChangeAuthInfoProblem{kErrorEnterNewPhone, false, false}},
        {0, 0, u"", u"an.example.com", ChangeAuthInfoProblem{kErrorInvalidEmail, false, true}},
        {0, 0, u"", u"an@example.com", std::nullopt},
        {1, 0, u"", u"123", ChangeAuthInfoProblem{kErrorInvalidPhone, false, true}},
        {1, 0, u"", u"09012a4567", ChangeAuthInfoProblem{kErrorInvalidPhone, false, true}},
        {1, 0, u"", u"0901234567", std::nullopt},
        {0, 1, u"123", u"123456", ChangeAuthInfoProblem{kErrorCodeLength, true, false}},
        {1, 1, u"1234", u"12345678901234567", ChangeAuthInfoProblem{kErrorCodeLength, true, false}},
        {1, 1, u"1234", u"1234567890123456", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.first + u"|" + c.second));
        EXPECT_EQ(CheckChangeAuthInfo(c.kind, c.step, c.first, c.second), c.problem);
    }
    // TrimSpace drops spaces, tabs, CR and LF from both ends.
    EXPECT_EQ(TrimSpace(u" \t 0901234567 \r\n"), u"0901234567");
}

}  // namespace
