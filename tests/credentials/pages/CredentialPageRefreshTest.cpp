// The credential page's own Refresh against the local signing service: its synchronisation
// worker belongs to the page, so a page that goes while the service is still answering cuts the
// pending call short and leaves the worker nothing destroyed to reach (run this one under
// AddressSanitizer too); the session it checks is the one the user is signed in with; the
// certificate viewer opens while the page's run waits for the service.
#include "app/gallery/installation/TestInstallation.h"
#include "app/gallery/pki/TestPki.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/pages/ListCertView.h"
#include "platform/ui/UiThread.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/SeamRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CredentialPageRefreshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { m_service = new kestrum::test::LocalService; }
    static void TearDownTestSuite()
    {
        delete m_service;
        m_service = nullptr;
    }

    CredentialPageRefreshTest()
    {
        ResetProviderProbeForTesting();
        m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
        m_service->ClearScript();
        m_service->ClearRequests();
    }
    ~CredentialPageRefreshTest() override { ResetProviderProbeForTesting(); }

    // A sign-in made a moment ago, as the login dialog saves it.
    void SaveFreshSignIn()
    {
        ASSERT_TRUE(::SaveFreshSignIn(*m_service));
        m_service->ClearRequests();
    }

    // Serves the GUI thread as the program waits, until `done` holds; false when it did not
    // within the limit of every wait.
    static bool ServeUntil(const std::function<bool()>& done)
    {
        const kestrum::test::WaitDeadline deadline;
        kestrum::ui::WaitInLocalLoop([&] { return done() || deadline.Passed(); });
        return done();
    }

    static kestrum::test::LocalService* m_service;
    TestInstallation m_installation;
    // The notice of a run closes when the run has ended.
    SeamRecorder m_seams;
};

kestrum::test::LocalService* CredentialPageRefreshTest::m_service = nullptr;

TEST_F(CredentialPageRefreshTest, RefreshFillsThePageFromTheService)
{
    SaveFreshSignIn();
    CListCertView page;
    ASSERT_TRUE(page.Create());

    page.OnRefresh();

    ASSERT_TRUE(ServeUntil([&] { return m_seams.ClosedNotices() == 1; })) << m_installation.LogText();
    ASSERT_EQ(page.CertList()->topLevelItemCount(), 2);
    EXPECT_EQ(page.CertList()->topLevelItem(0)->text(0), "Nguyễn Văn An");
    EXPECT_EQ(page.Config().certStorage.size(), 2u);
    EXPECT_TRUE(m_seams.Boxes().empty());
}

// A page that goes while its list call waits for the service (as at the program's end) cuts the
// call short: it is gone while the service still holds the reply, and its run has shown
// nothing, written nothing and reached nothing destroyed.
TEST_F(CredentialPageRefreshTest, PageThatGoesWhileTheListIsOnItsWayCutsTheCallShort)
{
    struct Case {
        const char* name;
        bool windowGoesFirst;  // as at the program's end: the main window's window goes before the page
    };
    for (const Case c : {Case{"page alone", false}, Case{"window gone first", true}}) {
        SCOPED_TRACE(c.name);
        SaveFreshSignIn();
        const std::optional<std::string> settingsBefore = m_installation.ReadSettingsJson();
        m_seams.Clear();
        // The real list, held back until the guard gives up on the page.
        kestrum::test::ScriptedReply held;
        held.operation = "credentials/list";
        held.status = std::nullopt;
        held.hold = true;
        m_service->QueueReply(held);
        const kestrum::test::HeldReplyGuard guard(*m_service);
        auto host = std::make_unique<kestrum::ui::CDialog>(CListCertView::kTemplateId);
        ASSERT_TRUE(host->Create());
        auto page = std::make_unique<CListCertView>();
        ASSERT_TRUE(page->Create(host.get()));

        page->OnRefresh();
        ASSERT_TRUE(ServeUntil([&] { return !m_service->RequestsTo("credentials/list").empty(); }));
        if (c.windowGoesFirst)
            host.reset();  // takes the page's window along
        page.reset();

        // The page did not wait for the reply: the service holds it still.
        EXPECT_FALSE(guard.Released());
        // Its run was over when the page had gone, and it ended quietly.
        const std::vector<std::string> events = m_seams.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].rfind("notice+", 0), 0u);
        EXPECT_EQ(events[1], "notice-");
        // Whatever a run still had to do (none should be left) gets the GUI thread now.
        EXPECT_TRUE(ServeUntil([&] { return m_seams.ClosedNotices() == 1; }));
        EXPECT_TRUE(m_installation.ReadSettingsJson() == settingsBefore) << "the settings were written";
        EXPECT_TRUE(m_seams.Boxes().empty());
    }
}

// A Refresh right after a sign-in (the page's copy was loaded before it, with the session the
// sign-in replaced, whose token had expired) renews nothing: the page synchronises with the new
// session.
TEST_F(CredentialPageRefreshTest, RefreshRightAfterASignInRenewsNothingAndSynchronises)
{
    SaveFreshSignIn();
    ConfigData earlier;
    ASSERT_TRUE(earlier.LoadFromFile());
    earlier.restAPI.lifeTime = 0;  // expired
    earlier.restAPI.refreshToken = u"replaced-by-the-sign-in";
    ASSERT_TRUE(earlier.Save());
    CListCertView page;
    ASSERT_TRUE(page.Create());
    SaveFreshSignIn();  // as the login dialog leaves it
    ConfigData signedIn;
    ASSERT_TRUE(signedIn.LoadFromFile());

    page.OnRefresh();

    ASSERT_TRUE(ServeUntil([&] { return m_seams.ClosedNotices() == 1; })) << m_installation.LogText();
    EXPECT_TRUE(m_service->RequestsTo("auth/login").empty()) << "the session was renewed";
    const auto lists = m_service->RequestsTo("credentials/list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].Header("Authorization"), "Bearer " + WideToUtf8(signedIn.restAPI.accessToken));
    EXPECT_TRUE(m_seams.Boxes().empty());
    EXPECT_EQ(page.CertList()->topLevelItemCount(), 2);
    EXPECT_EQ(page.Config().restAPI.accessToken, signedIn.restAPI.accessToken);
}

// A double click on a row while the page's run waits for a credential's details shows the
// certificate at once: the run holds no store while the service answers.
TEST_F(CredentialPageRefreshTest, ViewerOpensWhileTheRunWaitsForDetails)
{
    const TestPki pki;
    SaveFreshSignIn();
    {
        // A stored credential the service lists in a newer version: its details come first, and
        // its new certificate goes in before the second credential's details are asked for.
        ConfigData settings;
        ASSERT_TRUE(settings.LoadFromFile());
        CertStorageEntry entry;
        entry.agreementUUID = u"cred-an-signing-01";
        entry.version = 0;
        entry.derEncode = Utf8ToWide(TestCertificateText(pki.endEntity.get()));
        ASSERT_TRUE(InstallCredentialCertificate(TestCertificateText(pki.endEntity.get()).c_str(), entry.container));
        settings.certStorage = {entry};
        ASSERT_TRUE(settings.Save());
    }
    CListCertView page;
    ASSERT_TRUE(page.Create());
    page.Window()->resize(800, 400);
    page.Window()->show();
    page.FillCertList();
    QTreeWidget* list = page.CertList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    kestrum::test::ScriptedReply real;
    real.operation = "credentials/info";
    real.status = std::nullopt;
    m_service->QueueReply(real);
    kestrum::test::ScriptedReply held = real;
    held.hold = true;
    m_service->QueueReply(held);
    // Held until the viewer has been seen (or, were the viewer to wait for the run, until the
    // guard gives up at the limit of every wait).
    const kestrum::test::HeldReplyGuard guard(*m_service);

    page.OnRefresh();
    ASSERT_TRUE(ServeUntil([&] { return m_service->RequestsTo("credentials/info").size() == 2; }));

    // The viewer is closed as soon as it shows; whether the service still held the reply then.
    std::vector<bool> heldAtViewer;
    QPointer<QWidget> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "dialog_3000" || !window->isVisible() || window == seen)
                continue;
            seen = window;
            heldAtViewer.push_back(!guard.Released());
            window->close();
        }
    });
    watch.start(5);
    const QPoint at = list->viewport()->mapTo(page.Window(), list->visualItemRect(list->topLevelItem(0)).center());
    QTest::mouseDClick(page.Window()->windowHandle(), Qt::LeftButton, {}, at);
    watch.stop();

    EXPECT_EQ(heldAtViewer, std::vector<bool>{true});
    m_service->ReleaseHeldReplies();
    ASSERT_TRUE(ServeUntil([&] { return m_seams.ClosedNotices() == 1; })) << m_installation.LogText();
    EXPECT_EQ(page.Config().certStorage.size(), 2u);
    EXPECT_TRUE(m_seams.Boxes().empty());
}

}  // namespace
