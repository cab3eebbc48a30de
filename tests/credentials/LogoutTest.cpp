/*
 * Drives Logout through a recording main window against the local service. Declining the question
 * only restarts the timer. Confirming revokes the refresh token, clears the local session and
 * relaunches the program. An expired access token is renewed before the revocation. An unreachable
 * service, or a failed renewal, stops the logout. Each test seeds the file through Session and
 * then checks the window's recorded calls, the service's request log, the seam recorder's boxes
 * and the saved settings.
 */
#include "FlowTestSupport.h"

#include "core/TextConversion.h"
#include "credentials/Logout.h"
#include "credentials/TokenRenewal.h"

using ::testing::ElementsAre;

namespace {

class LogoutTest : public FlowTest {
protected:
    // A session with one stored credential.
    ConfigData Session(std::int32_t lifeTime = 3600)
    {
        // The stored credential lets the tests see that a completed logout empties certStorage.
        ConfigData settings = SignedIn("an.nguyen", lifeTime);
        CertStorageEntry entry;
        entry.agreementUUID = u"cred-an-signing-01";
        settings.certStorage = {entry};
        EXPECT_TRUE(settings.Save());
        return settings;
    }

    // Whether the service still renews with this refresh token.
    bool RefreshTokenStillWorks(const ConfigData& settings)
    {
        RecordingPage page;
        page.config = settings;
        // Renewal saves into the settings file, so the file is read first and written back
        // afterwards, leaving it as Logout left it.
        const ConfigData saved = Saved();
        const bool renewed = RenewPageAccessToken(page);
        EXPECT_TRUE(saved.Save());
        return renewed;
    }
};

TEST_F(LogoutTest, DecliningOnlyRestartsTheTimer)
{
    Session();
    const std::string before = SavedJson();
    // The seam recorder answers the sign-out question with No.
    m_seams.Answer(IDNO);
    RecordingMainWindow window;
    Logout(window);
    EXPECT_THAT(window.calls, ElementsAre("KillNoticeTimer", "RestartTimer"));
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(PlainText(m_seams.Boxes()[0]), u"Do you want to sign out?");
    // Only the button and icon bits are compared, so other style flags do not affect the check.
    EXPECT_EQ(m_seams.Boxes()[0].style & (MB_TYPEMASK | MB_ICONMASK), MB_YESNO | MB_ICONQUESTION);
    // Declining touches neither the service nor the settings file.
    EXPECT_TRUE(Service().Requests().empty());
    EXPECT_EQ(SavedJson(), before);
}

TEST_F(LogoutTest, ConfirmedLogoutRevokesSignsOutLocallyAndRelaunches)
{
    const ConfigData settings = Session();
    m_seams.Answer(IDYES);
    RecordingMainWindow window;
    // Logout must work from the session in the file; if it used this stale copy, the revoke body
    // and header would not match the checks below.
    window.config.restAPI.refreshToken = u"stale copy";  // the file's session counts

    Logout(window);

    EXPECT_THAT(window.calls,
                ElementsAre("KillNoticeTimer", "RemoveTrayIcon", "DestroyWindowAndQuit", "RestartApplication"));
    const auto revokes = Service().RequestsTo("auth/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    const auto body = revokes[0].Json();
    // The refresh token is revoked, with tokenType sent as the integer 1, and the request is
    // authorised by the access token.
    EXPECT_EQ(body.at("token").as_string(), WideToUtf8(settings.restAPI.refreshToken));
    EXPECT_TRUE(body.at("tokenType").is_integer());
    EXPECT_EQ(body.at("tokenType").as_integer(), 1);
    EXPECT_EQ(revokes[0].Header("Authorization"), "Bearer " + WideToUtf8(settings.restAPI.accessToken));

    const ConfigData saved = Saved();
    EXPECT_TRUE(saved.cache.requireLogin);
    EXPECT_TRUE(saved.certStorage.empty());
    EXPECT_TRUE(saved.restAPI.accessToken.empty());
    EXPECT_TRUE(saved.restAPI.refreshToken.empty());
    EXPECT_TRUE(saved.restAPI.loginedTime.empty());
    // Only the session fields are cleared; the owner name and the service address stay.
    EXPECT_EQ(saved.restAPI.owner_fullname, settings.restAPI.owner_fullname);
    EXPECT_EQ(saved.restAPI.service_url, settings.restAPI.service_url);
    EXPECT_EQ(m_seams.Boxes().size(), 1u);  // only the question
    // The service itself no longer renews with the revoked refresh token.
    EXPECT_FALSE(RefreshTokenStillWorks(settings));
}

TEST_F(LogoutTest, ExpiredTokenIsRenewedFirstAndTheRevocationUsesTheNewOne)
{
    // A lifetime of 0 makes the access token due for renewal at once.
    const ConfigData settings = Session(0);
    m_seams.Answer(IDYES);
    RecordingMainWindow window;

    Logout(window);

    const auto requests = Service().Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Renewal goes through auth/login first. The revoke then carries a bearer token that differs
    // from the expired one.
    EXPECT_EQ(requests[0].path, "/rssp/v1/auth/login");
    EXPECT_EQ(requests[1].path, "/rssp/v1/auth/revoke");
    const std::string authorization = requests[1].Header("Authorization");
    EXPECT_EQ(authorization.rfind("Bearer ", 0), 0u);
    EXPECT_NE(authorization, "Bearer " + WideToUtf8(settings.restAPI.accessToken));
    EXPECT_TRUE(Saved().cache.requireLogin);
    // The service took the revocation made with the renewed token.
    EXPECT_FALSE(RefreshTokenStillWorks(settings));
}

TEST_F(LogoutTest, UnreachableServiceKeepsTheUserSignedIn)
{
    // Both a 502 and a 200 reply whose body is an array rather than an object count as an
    // unreachable service.
    for (const std::string& body : {std::string("down"), std::string("[1]")}) {
        SCOPED_TRACE(body);
        const ConfigData settings = Session();
        const std::string before = SavedJson();
        Script("auth/revoke", body == "down" ? 502 : 200, body);
        m_seams.Answer(IDYES);
        RecordingMainWindow window;
        // The recorder keeps the boxes of earlier rounds, so counts are taken relative to this
        // round.
        const auto boxesBefore = m_seams.Boxes().size();

        Logout(window);

        EXPECT_THAT(window.calls, ElementsAre("KillNoticeTimer", "RestartTimer"));
        const auto boxes = m_seams.Boxes();
        // Two boxes appear in this round: the question and the error.
        ASSERT_EQ(boxes.size(), boxesBefore + 2);
        EXPECT_EQ(PlainText(boxes.back()),
                  u"Could not sign out because the service could not be reached. Please try again later.");
        EXPECT_EQ(boxes.back().style & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(SavedJson(), before);
    }
}

TEST_F(LogoutTest, ServiceErrorIsOnlyLoggedAndTheLogoutGoesOn)
{
    Session();
    // The error code arrives inside a 200 reply. It is only logged, and the local sign-out and
    // relaunch still happen.
    Script("auth/revoke", 200, R"({"error":1002,"errorDescription":"Token unknown"})");
    m_seams.Answer(IDYES);
    RecordingMainWindow window;
    // A failed relaunch adds a plain message with style 48 after RestartApplication.
    window.restartSucceeds = false;

    Logout(window);

    EXPECT_THAT(window.calls, ElementsAre("KillNoticeTimer", "RemoveTrayIcon", "DestroyWindowAndQuit",
                                          "RestartApplication", "ShowPlainMessage(48)"));
    EXPECT_NE(Log().find("Logout Error: 1002. Message: Token unknown"), std::string::npos);
    // The service error shows no box; the only box is the question.
    EXPECT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_TRUE(Saved().cache.requireLogin);
    EXPECT_TRUE(Saved().restAPI.refreshToken.empty());
}

TEST_F(LogoutTest, FailedRenewalStopsTheLogoutBeforeTheRevocation)
{
    Session(0);
    // The renewal gets a service error, so Logout ends the window with code 2 and never sends the
    // revoke.
    Script("auth/login", 200, R"({"error":1002,"errorDescription":"Refresh token expired"})");
    m_seams.Answer(IDYES);
    RecordingMainWindow window;

    Logout(window);

    EXPECT_THAT(window.calls, ElementsAre("KillNoticeTimer", "EndDialog(2)"));
    EXPECT_TRUE(Service().RequestsTo("auth/revoke").empty());
    const ConfigData saved = Saved();
    EXPECT_TRUE(saved.cache.requireLogin);
    // The session is flagged for sign-in, but its refresh token stays because nothing was revoked.
    EXPECT_FALSE(saved.restAPI.refreshToken.empty());
}

}  // namespace
