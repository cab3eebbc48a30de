/*
 * Tests CheckSessionOnShow, RenewAccessToken, RenewPageAccessToken, RefreshFromCertPage and
 * RefreshFromMainWindow against the local service. On a first display, the check uses
 * requireLogin, the sign-in age against owner_timeCache minutes and the token age against
 * lifeTime. From these it decides whether to run the login dialog, renew through auth/login, or go
 * straight on. The successful paths reload settings from the file, set the title and start a
 * credential synchronisation. A failed renewal ends its owner with code 2, and only a service
 * error seen by the main window also saves requireLogin.
 */
#include "FlowTestSupport.h"

#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "credentials/SessionCheck.h"
#include "credentials/TokenRenewal.h"

#include <algorithm>

using ::testing::ElementsAre;

namespace {

class SessionCheckTest : public FlowTest {
protected:
    // A main window whose copy holds something else than the file, so that a missing reload shows.
    RecordingMainWindow Window()
    {
        // This owner name differs from the file's, so a check that skipped reloading would show
        // the wrong name in the title.
        RecordingMainWindow window;
        window.config.restAPI.owner_fullname = u"stale copy";
        return window;
    }

    // Each renewal is one request to auth/login, and SignedIn has already removed its own login
    // from the log.
    std::size_t Renewals() { return Service().RequestsTo("auth/login").size(); }

    bool Called(const RecordingMainWindow& window, const std::string& call)
    {
        return std::find(window.calls.begin(), window.calls.end(), call) != window.calls.end();
    }
};

TEST_F(SessionCheckTest, FirstDisplayAsksSignsInRenewsOrGoesStraightOn)
{
    // timeCacheMinutes goes into owner_timeCache: -1 means no limit and 0 means always ask.
    // `login` says whether the dialog runs, and `renewal` whether exactly one auth/login request
    // is expected.
    struct Case {
        const char* name;
        bool requireLogin;
        std::int32_t timeCacheMinutes;
        std::u16string loginedTime;
        std::int32_t lifeTime;
        bool login;
        bool renewal;
    };
    // Boundaries: a sign-in 601 seconds ago is past a 10-minute limit (600 seconds), while 60
    // seconds is within it. lifeTime 100 with a sign-in 100 seconds ago already counts as expired,
    // so the edge is inclusive. 40000000 minutes is 2400000000 seconds, more than 2147483647, so
    // the limit must be widened before it is multiplied; a sign-in one day ago is then within it.
    // A malformed time counts as now, and a future time counts as an expired sign-in when a limit
    // is set.
    const Case cases[] = {
        {"sign-in required: no age test, no renewal even at lifetime 0", true, -1, TimestampSecondsAgo(7200), 0, true,
         false},
        {"limit 0: every start asks", false, 0, TimestampSecondsAgo(0), 3600, true, false},
        {"sign-in older than the limit", false, 10, TimestampSecondsAgo(601), 3600, true, false},
        {"sign-in within the limit, token fresh", false, 10, TimestampSecondsAgo(60), 3600, false, false},
        {"no limit, token expired: renewal", false, -1, TimestampSecondsAgo(4000), 3600, false, true},
        {"token just at its lifetime: renewal", false, -1, TimestampSecondsAgo(100), 100, false, true},
        {"malformed sign-in time counts as now", false, 5, u"2024", 3600, false, false},
        {"malformed sign-in time with lifetime 0: renewal", false, -1, u"", 0, false, true},
        {"sign-in time in the future: expired sign-in", false, 60, TimestampSecondsAgo(-3600), 7200, true, false},
        {"sign-in time in the future, no limit: renewal", false, -1, TimestampSecondsAgo(-3600), 7200, false, true},
        {"limit in minutes taken in 64 bits", false, 40000000, TimestampSecondsAgo(86400), 999999999, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round signs in anew and overwrites the file, then changes only the fields under
        // test.
        ConfigData settings = SignedIn();
        settings.cache.requireLogin = c.requireLogin;
        settings.cache.owner_timeCache = c.timeCacheMinutes;
        settings.restAPI.loginedTime = c.loginedTime;
        settings.restAPI.lifeTime = c.lifeTime;
        ASSERT_TRUE(settings.Save());

        RecordingMainWindow window = Window();
        CheckSessionOnShow(window, true);

        EXPECT_EQ(Called(window, "RunLoginDialog"), c.login);
        EXPECT_EQ(Renewals(), c.renewal ? 1u : 0u);
        EXPECT_TRUE(Called(window, "StartCredentialSync"));
        EXPECT_TRUE(window.firstShowDone);
        // The title uses the name from the reloaded file, not the window's stale copy.
        EXPECT_EQ(window.title, u"Quorrin-CA Cloud | Nguyễn Văn An");
        EXPECT_TRUE(m_seams.Boxes().empty());
        // Renewal replaces only the access token. The refresh token is kept, and the lifetime
        // becomes the 3600 the local service returns.
        if (c.renewal) {
            const ConfigData saved = Saved();
            EXPECT_NE(saved.restAPI.accessToken, settings.restAPI.accessToken);
            EXPECT_EQ(saved.restAPI.refreshToken, settings.restAPI.refreshToken);
            EXPECT_EQ(saved.restAPI.lifeTime, 3600);
        }
    }
}

TEST_F(SessionCheckTest, LoginDialogResultDecidesHowTheFirstDisplayGoesOn)
{
    ConfigData settings = SignedIn();
    settings.cache.requireLogin = true;
    ASSERT_TRUE(settings.Save());

    {
        SCOPED_TRACE("cancelled: the program ends, tray icon already gone");
        RecordingMainWindow window = Window();
        // Result 2 ends the window with EndDialog(2) and leaves firstShowDone false; the tray icon
        // is already removed before the dialog runs.
        window.loginResult = 2;
        CheckSessionOnShow(window, true);
        EXPECT_THAT(window.calls, ElementsAre("RemoveTrayIcon", "RunLoginDialog", "EndDialog(2)"));
        EXPECT_FALSE(window.firstShowDone);
    }
    {
        SCOPED_TRACE("a dialog that could not run is no sign-in");
        RecordingMainWindow window = Window();
        // Result -1 takes the same path as a cancel.
        window.loginResult = -1;
        CheckSessionOnShow(window, true);
        EXPECT_THAT(window.calls, ElementsAre("RemoveTrayIcon", "RunLoginDialog", "EndDialog(2)"));
    }
    {
        SCOPED_TRACE("signed in: the new session is read from the file");
        RecordingMainWindow window = Window();
        window.onLogin = [] {
            ConfigData signedIn;
            ASSERT_TRUE(signedIn.LoadFromFile());
            signedIn.restAPI.owner_fullname = u"Freshly signed in";
            signedIn.restAPI.lifeTime = 0;  // no renewal follows a sign-in
            ASSERT_TRUE(signedIn.Save());
        };
        CheckSessionOnShow(window, true);
        EXPECT_THAT(window.calls, ElementsAre("RemoveTrayIcon", "RunLoginDialog", "AddTrayIcon", "SetWindowTitle",
                                              "StartCredentialSync"));
        EXPECT_EQ(window.title, u"Quorrin-CA Cloud | Freshly signed in");
        EXPECT_EQ(Renewals(), 0u);
    }
    for (const bool restarts : {true, false}) {
        SCOPED_TRACE(restarts ? "language changed: relaunch" : "relaunch fails");
        RecordingMainWindow window = Window();
        // Result 4 destroys the window and relaunches the program, with a wait notice raised and
        // dropped around it.
        window.loginResult = 4;
        window.restartSucceeds = restarts;
        const auto before = m_seams.Events().size();
        CheckSessionOnShow(window, true);
        std::vector<std::string> expected = {"RemoveTrayIcon", "RunLoginDialog", "DestroyWindowAndQuit",
                                             "RestartApplication"};
        if (!restarts)
            expected.push_back("ShowPlainMessage(48)");
        EXPECT_EQ(window.calls, expected);
        const auto events = m_seams.Events();
        // Only the events added in this round are compared, since the recorder keeps those of
        // earlier rounds.
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()),
                  (std::vector<std::string>{"notice+Restarting the program, please wait...", "notice-"}));
        if (!restarts) {
            EXPECT_THAT(window.plainMessages,
                        ElementsAre(u"The program could not be restarted. Please start it again."));
        }
    }
}

TEST_F(SessionCheckTest, LaterDisplaysOnlyReloadAndSetTheTitle)
{
    // The token has expired and requireLogin is set, yet a later display must neither renew nor
    // ask for sign-in.
    ConfigData settings = SignedIn("an.nguyen", 0);  // expired token
    settings.cache.requireLogin = true;
    ASSERT_TRUE(settings.Save());
    RecordingMainWindow window = Window();
    window.firstShowDone = true;

    // With false, nothing happens at all, not even a reload.
    CheckSessionOnShow(window, false);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.config.restAPI.owner_fullname, u"stale copy");

    CheckSessionOnShow(window, true);
    EXPECT_THAT(window.calls, ElementsAre("SetWindowTitle"));
    EXPECT_EQ(window.config.restAPI.owner_fullname, u"Nguyễn Văn An");
    EXPECT_EQ(Renewals(), 0u);
}

TEST_F(SessionCheckTest, RenewalStoresTheNewTokenAndKeepsTheRefreshToken)
{
    const ConfigData settings = SignedIn("an.nguyen", 0);
    RecordingMainWindow window;
    window.config = settings;
    // An old sign-in time in the window's copy shows that renewal stamps a new time, checked to be
    // within 120 seconds of now.
    window.config.restAPI.loginedTime = u"20200101000000";

    ASSERT_TRUE(RenewAccessToken(window));

    const auto requests = Service().RequestsTo("auth/login");
    ASSERT_EQ(requests.size(), 1u);
    // Renewal authenticates with the refresh token as the bearer.
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer " + WideToUtf8(settings.restAPI.refreshToken));
    const ConfigData saved = Saved();
    // The window's copy and the file end up equal, so renewal both updates the owner's copy and
    // saves it.
    EXPECT_EQ(saved, window.config);
    EXPECT_NE(saved.restAPI.accessToken, settings.restAPI.accessToken);
    EXPECT_EQ(saved.restAPI.refreshToken, settings.restAPI.refreshToken);
    EXPECT_EQ(saved.restAPI.lifeTime, 3600);
    EXPECT_LT(std::abs(ParseTimestampString(saved.restAPI.loginedTime) - std::time(nullptr)), 120);
    EXPECT_TRUE(window.calls.empty());
    // Unlike SignedIn's quiet login, renewal shows its own wait notice.
    EXPECT_THAT(m_seams.Events(), ElementsAre("notice+Working, please wait...", "notice-"));
}

TEST_F(SessionCheckTest, FailedRenewalsEndTheOwnerAndOnlyAServiceErrorOfTheMainWindowAsksForSignIn)
{
    struct Case {
        const char* name;
        int status;  // 0: the refresh token is revoked at the service (a real service error)
        std::string body;
        std::u16string message;
        bool serviceError;
    };
    const std::u16string noRenewal = u"The session could not be renewed. Please check the connection and try again.";
    // A 500 status, a reply that is not an object, and a reply without accessToken all give the
    // generic message. Only an error field in an object reply shows the service's own text, with
    // each '<' doubled in the box text.
    const Case cases[] = {
        {"status 500", 500, R"({"error":0,"accessToken":"x"})", noRenewal, false},
        {"reply that is not an object", 200, R"([{"error":0}])", noRenewal, false},
        {"reply without a token", 200, R"({"error":0,"expiresIn":60})", noRenewal, false},
        {"service error", 200, R"({"error":1002,"errorDescription":"Token <b>revoked</b>"})", u"Token <<b>revoked<</b>",
         true},
    };
    // Each case runs once with the page as owner and once with the main window.
    for (const bool page : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (page ? " (page)" : " (main window)"));
            const ConfigData settings = SignedIn("an.nguyen", 0);
            const std::string before = SavedJson();
            Script("auth/login", c.status, c.body);
            const auto boxesBefore = m_seams.Boxes().size();

            std::vector<std::string> calls;
            if (page) {
                RecordingPage owner;
                owner.config = settings;
                EXPECT_FALSE(RenewPageAccessToken(owner));
                calls = owner.calls;
            } else {
                RecordingMainWindow owner;
                owner.config = settings;
                EXPECT_FALSE(RenewAccessToken(owner));
                calls = owner.calls;
            }
            EXPECT_THAT(calls, ElementsAre("EndDialog(2)"));
            const auto boxes = m_seams.Boxes();
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(PlainText(boxes.back()), c.message);
            EXPECT_EQ(boxes.back().style & MB_ICONMASK, MB_ICONERROR);
            // Only the main window saves requireLogin after a service error. In every other case
            // the file's JSON stays exactly as it was.
            if (c.serviceError && !page) {
                ConfigData expected = settings;
                expected.cache.requireLogin = true;
                EXPECT_EQ(Saved(), expected);
            } else {
                EXPECT_EQ(SavedJson(), before);
            }
        }
    }
}

TEST_F(SessionCheckTest, UnreachableServiceEndsTheOwnerWithoutAskingForSignIn)
{
    ConfigData settings = SignedIn("an.nguyen", 0);
    // The local service does not listen at this address, so no reply arrives.
    settings.restAPI.service_url = u"http://127.0.0.1:1/rssp/v1/";
    RecordingMainWindow window;
    window.config = settings;
    EXPECT_FALSE(RenewAccessToken(window));
    EXPECT_THAT(window.calls, ElementsAre("EndDialog(2)"));
    ASSERT_EQ(m_seams.Boxes().size(), 1u);
    EXPECT_EQ(PlainText(m_seams.Boxes()[0]),
              u"The session could not be renewed. Please check the connection and try again.");
    // No reply is not a service error, so sign-in is not made required.
    EXPECT_FALSE(Saved().cache.requireLogin);
}

TEST_F(SessionCheckTest, PageRefreshRenewsOnItsCopyReloadsAndSynchronises)
{
    const ConfigData settings = SignedIn("an.nguyen", 0);
    RecordingPage page;
    page.config = settings;
    // Something the main window saved meanwhile: the page's renewal keeps it.
    ConfigData other = settings;
    other.restAPI.owner_fullname = u"Saved by someone else";
    ASSERT_TRUE(other.Save());

    // The page renews on its own copy and then reloads from the file. The other owner's name
    // survives, and the new access token is in both the copy and the file.
    RefreshFromCertPage(page);

    EXPECT_THAT(page.calls, ElementsAre("StartCredentialSync"));
    EXPECT_EQ(page.config.restAPI.owner_fullname, u"Saved by someone else");
    EXPECT_NE(page.config.restAPI.accessToken, settings.restAPI.accessToken);
    EXPECT_EQ(Saved(), page.config);
}

TEST_F(SessionCheckTest, PageRefreshWithAServiceErrorEndsOnlyThePage)
{
    ConfigData settings = SignedIn("an.nguyen", 0);
    // A service error ends only the page; unlike the main window, the page does not set
    // requireLogin.
    Script("auth/login", 200, R"({"error":1002,"errorDescription":"expired"})");
    RecordingPage page;
    page.config = settings;
    RefreshFromCertPage(page);
    EXPECT_THAT(page.calls, ElementsAre("EndDialog(2)"));
    EXPECT_FALSE(Saved().cache.requireLogin);
}

TEST_F(SessionCheckTest, MainWindowRefreshRenewsOnlyWhenDue)
{
    // Lifetime 3600 is fresh, so no renewal is expected; lifetime 0 is due, so one renewal is
    // expected. In both rounds a sync starts and firstShowDone stays false.
    for (const std::int32_t lifeTime : {3600, 0}) {
        SCOPED_TRACE(lifeTime);
        SignedIn("an.nguyen", lifeTime);
        RecordingMainWindow window = Window();
        RefreshFromMainWindow(window);
        EXPECT_THAT(window.calls, ElementsAre("StartCredentialSync"));
        EXPECT_EQ(Renewals(), lifeTime == 0 ? 1u : 0u);
        EXPECT_FALSE(window.firstShowDone);
    }
}

}  // namespace
