// The credential page's own Refresh against the local signing service: its synchronisation
// worker belongs to the page, so a page that goes while the service is still answering cuts the
// pending call short and leaves the worker nothing destroyed to reach (run this one under
// AddressSanitizer too).
#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "core/WaitNotice.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/pages/ListCertView.h"
#include "platform/ui/UiThread.h"
#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/service/support/LocalServiceSettings.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

class CredentialPageRefreshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new kestrum::test::LocalService; }
    static void TearDownTestSuite()
    {
        delete service_;
        service_ = nullptr;
    }

    CredentialPageRefreshTest()
    {
        ResetProviderProbeForTesting();
        installation_.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
        service_->ClearScript();
        service_->ClearRequests();
        previousPresenter_ = InstallMessageBoxPresenter([this](const MessageBoxRequest& request) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(request.text);
            return IDOK;
        });
        // The notice of a run closes when the run has ended.
        class Notice : public WaitNotice {
        public:
            explicit Notice(std::atomic<int>& closed) : closed_(closed) {}
            ~Notice() override { Close(); }
            void Close() override
            {
                if (!done_)
                    ++closed_;
                done_ = true;
            }

        private:
            std::atomic<int>& closed_;
            bool done_ = false;
        };
        previousFactory_ = InstallWaitNoticeFactory([this](const std::u16string&, const std::u16string&) {
            ++noticesShown_;
            return std::unique_ptr<WaitNotice>(new Notice(noticesClosed_));
        });
    }
    ~CredentialPageRefreshTest() override
    {
        InstallMessageBoxPresenter(previousPresenter_);
        InstallWaitNoticeFactory(previousFactory_);
        ResetProviderProbeForTesting();
    }

    // A sign-in made a moment ago, as the login dialog saves it.
    void SaveFreshSignIn()
    {
        kestrum::test::ProtocolClient client(*service_);
        const web::json::value reply = client.SignIn("an.nguyen", "Demo@2024pw");
        ASSERT_TRUE(reply.has_string_field("accessToken"));
        ConfigData settings = LocalServiceSettings(*service_);
        settings.restAPI.accessToken = Utf8ToWide(reply.at("accessToken").as_string());
        settings.restAPI.refreshToken = Utf8ToWide(reply.at("refreshToken").as_string());
        settings.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
        settings.restAPI.lifeTime = 3600;
        settings.cache.requireLogin = false;
        settings.cache.owner_timeCache = -1;
        ASSERT_TRUE(settings.Save());
        service_->ClearRequests();
    }

    // Serves the GUI thread until `done` holds; false when it did not within the (generous) cap.
    static bool ServeUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        kestrum::ui::WaitInLocalLoop([&] { return done() || std::chrono::steady_clock::now() >= until; });
        return done();
    }

    std::vector<std::u16string> Boxes()
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

    static kestrum::test::LocalService* service_;
    TestInstallation installation_;
    std::atomic<int> noticesShown_{0};
    std::atomic<int> noticesClosed_{0};
    std::mutex mutex_;
    std::vector<std::u16string> boxes_;
    MessageBoxPresenter previousPresenter_;
    WaitNoticeFactory previousFactory_;
};

kestrum::test::LocalService* CredentialPageRefreshTest::service_ = nullptr;

TEST_F(CredentialPageRefreshTest, RefreshFillsThePageFromTheService)
{
    SaveFreshSignIn();
    CListCertView page;
    ASSERT_TRUE(page.Create());

    page.OnRefresh();

    ASSERT_TRUE(ServeUntil([&] { return noticesClosed_ == 1; })) << installation_.LogText();
    ASSERT_EQ(page.CertList()->topLevelItemCount(), 2);
    EXPECT_EQ(page.CertList()->topLevelItem(0)->text(0), "Nguyễn Văn An");
    EXPECT_EQ(page.Config().certStorage.size(), 2u);
    EXPECT_TRUE(Boxes().empty());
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
        const std::optional<std::string> settingsBefore = installation_.ReadSettingsJson();
        noticesShown_ = 0;
        noticesClosed_ = 0;
        // The real list, held back until the guard gives up on the page.
        kestrum::test::ScriptedReply held;
        held.operation = "credentials/list";
        held.status = std::nullopt;
        held.hold = true;
        service_->QueueReply(held);
        const kestrum::test::HeldReplyGuard guard(*service_);
        auto host = std::make_unique<kestrum::ui::CDialog>(CListCertView::kTemplateId);
        ASSERT_TRUE(host->Create());
        auto page = std::make_unique<CListCertView>();
        ASSERT_TRUE(page->Create(host.get()));

        page->OnRefresh();
        ASSERT_TRUE(ServeUntil([&] { return !service_->RequestsTo("credentials/list").empty(); }));
        if (c.windowGoesFirst)
            host.reset();  // takes the page's window along
        page.reset();

        // The page did not wait for the reply: the service holds it still.
        EXPECT_FALSE(guard.Released());
        // Its run was over when the page had gone, and it ended quietly.
        EXPECT_EQ(noticesShown_, 1);
        EXPECT_EQ(noticesClosed_, 1);
        // Whatever a run still had to do (none should be left) gets the GUI thread now.
        EXPECT_TRUE(ServeUntil([&] { return noticesClosed_ == 1; }));
        EXPECT_TRUE(installation_.ReadSettingsJson() == settingsBefore) << "the settings were written";
        EXPECT_TRUE(Boxes().empty());
    }
}

}  // namespace
