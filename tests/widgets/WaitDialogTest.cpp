// The wait notice: defaults, the owner disabled for exactly as long as it exists, one close,
// Escape, use from a worker, the message pump, the core seam.
#include "widgets/WaitDialog.h"
#include "core/WaitNotice.h"
#include "platform/ui/UiThread.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kestrum::ui::CDialog;

// A stand-in main window: any dialog set as the application's main window.
class MainWindowFixture : public ::testing::Test {
protected:
    // Quit state is reset, then dialog 1081 is created, shown and made the main window. That is
    // the window a CWaitDialog disables while it exists.
    void SetUp() override
    {
        kestrum::ui::ResetQuitForTesting();
        ASSERT_TRUE(m_main.Create());
        m_main.Window()->show();
        kestrum::ui::SetMainWnd(&m_main);
    }
    // The main window is cleared before the quit state is reset. The events run afterwards let
    // deletions queued by the test finish.
    void TearDown() override
    {
        kestrum::ui::SetMainWnd(nullptr);
        kestrum::ui::ResetQuitForTesting();
        kestrum::test::ProcessEventsFor(5);
    }
    bool MainEnabled() const { return m_main.Window()->isEnabled(); }
    // 2010 is the id of the notice's message label.
    static QString MessageOf(CWaitDialog& d) { return static_cast<QLabel*>(d.GetDlgItem(2010))->text(); }

    CDialog m_main{1081};
};

// Null title and text fall back to "Working" and the cancel hint, with the label in bold.
TEST_F(MainWindowFixture, DefaultsNameAndFillTheNotice)
{
    int running = 1;
    CWaitDialog notice(&running, nullptr, nullptr);
    ASSERT_NE(notice.Window(), nullptr);
    EXPECT_TRUE(notice.Window()->isVisible());
    EXPECT_EQ(notice.Window()->windowTitle(), "Working");
    EXPECT_EQ(MessageOf(notice), "Click Cancel to cancel the operation");
    EXPECT_TRUE(static_cast<QLabel*>(notice.GetDlgItem(2010))->font().bold());
}

TEST_F(MainWindowFixture, EmptyTextStillShowsTheNotice)
{
    int running = 1;
    CWaitDialog notice(&running, u"", u"");
    ASSERT_NE(notice.Window(), nullptr);
    EXPECT_TRUE(notice.Window()->isVisible());
    EXPECT_EQ(MessageOf(notice), "");
}

// The first Close succeeds and enables the owner again; a second Close returns false. Close leaves
// `running` unchanged, and after a Close the destructor does not touch the owner's enabled state.
TEST_F(MainWindowFixture, OwnerIsDisabledWhileTheNoticeExistsAndItClosesOnce)
{
    int running = 1;
    {
        CWaitDialog notice(&running, u"Xin chờ", u"Đang xử lý, vui lòng chờ...");
        EXPECT_FALSE(MainEnabled());
        EXPECT_EQ(MessageOf(notice), QString::fromUtf8("Đang xử lý, vui lòng chờ..."));
        EXPECT_TRUE(notice.Close());
        EXPECT_TRUE(MainEnabled());
        EXPECT_FALSE(notice.Close());
        m_main.Window()->setEnabled(false);  // the destructor must not enable it again
    }
    EXPECT_FALSE(MainEnabled());
    EXPECT_EQ(running, 1);
}

// Without a Close, the destructor enables the owner at once; the window object is gone only after
// the event loop has run.
TEST_F(MainWindowFixture, DestructorRemovesTheNoticeAndEnablesTheOwner)
{
    int running = 1;
    QPointer<QDialog> window;
    {
        CWaitDialog notice(&running, u"Working", u"Please wait");
        window = notice.Window();
        EXPECT_FALSE(MainEnabled());
    }
    EXPECT_TRUE(MainEnabled());
    kestrum::test::ProcessEventsFor(5);
    EXPECT_TRUE(window.isNull());
}

// Escape clears the flag to 0, removes the window and enables the owner. A later Close then has
// nothing to do and returns false.
TEST_F(MainWindowFixture, EscapeClearsTheFlagAndRemovesTheNoticeEarly)
{
    int running = 1;
    CWaitDialog notice(&running, u"Working", u"Please wait");
    QTest::keyClick(notice.Window(), Qt::Key_Escape);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(notice.Window(), nullptr);
    EXPECT_TRUE(MainEnabled());
    EXPECT_FALSE(notice.Close());
}

// The notice is created on a worker thread, but its window belongs to the GUI thread. The worker
// therefore checks it through RunOnGuiThread, while this thread keeps processing events until
// stage becomes 1 and then joins.
TEST_F(MainWindowFixture, NoticeOfAWorkerLivesOnTheGuiThread)
{
    std::atomic<int> stage{0};
    std::atomic<bool> disabledWhileShown{false};
    std::thread worker([&] {
        {
            int running = 1;
            CWaitDialog notice(&running, u"Working", u"Please wait");
            disabledWhileShown = kestrum::ui::RunOnGuiThread([&] {
                return notice.Window() != nullptr && notice.Window()->thread() == qApp->thread() && !MainEnabled();
            });
            EXPECT_TRUE(PumpWindowMessages());
            notice.Close();
        }
        // Only now, after the notice has gone (its destructor needs the GUI thread), may the GUI
        // thread stop serving and join.
        stage = 1;
    });
    kestrum::test::JoinWhenEnded(
        worker, [&] { return stage.load() == 1; }, "the worker with the notice", kestrum::test::ProcessEventsBriefly);
    EXPECT_TRUE(disabledWhileShown);
    EXPECT_TRUE(MainEnabled());
}

TEST_F(MainWindowFixture, NoticeIsCentredOverTheMainWindow)
{
    // Centring: (100 + (400 - 200) / 2, 100 + (300 - 100) / 2) = (200, 200). With odd sizes the
    // halves round down: (101 - 31) / 2 = 35 and (51 - 11) / 2 = 20.
    EXPECT_EQ(CenteredTopLeft(QRect(100, 100, 400, 300), QSize(200, 100)), QPoint(200, 200));
    EXPECT_EQ(CenteredTopLeft(QRect(0, 0, 101, 51), QSize(31, 11)), QPoint(35, 20));
    m_main.Window()->move(50, 60);
    int running = 1;
    CWaitDialog notice(&running, nullptr, nullptr);
    EXPECT_EQ(notice.Window()->pos(),
              CenteredTopLeft(m_main.Window()->frameGeometry(), notice.Window()->frameGeometry().size()));
    notice.CenterOver(nullptr);  // no effect
}

// Pumping runs posted work and returns true. Once a quit has been posted it returns false and
// leaves the quit pending.
TEST_F(MainWindowFixture, PumpHandlesPendingWorkAndReportsAPostedQuit)
{
    bool ran = false;
    kestrum::ui::PostToGuiThread([&] { ran = true; });
    EXPECT_TRUE(PumpWindowMessages());
    EXPECT_TRUE(ran);
    kestrum::ui::PostQuitMessage(0);
    EXPECT_FALSE(PumpWindowMessages());
    EXPECT_TRUE(kestrum::ui::IsQuitPosted());  // still there for the loop that owns it
}

// Afterwards the factory and the pump are installed empty, so later tests do not get the wait
// dialog through the core.
TEST_F(MainWindowFixture, InstalledAsTheCoresWaitNotice)
{
    InstallWaitDialogAsWaitNotice();
    {
        auto notice = ShowWaitNotice(u"Vui lòng chờ", u"Vui lòng chờ");
        EXPECT_FALSE(MainEnabled());
        bool found = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QString::fromUtf8("Vui lòng chờ"))
                found = true;
        EXPECT_TRUE(found);
        EXPECT_TRUE(PumpPendingMessages());
        notice->Close();
        EXPECT_TRUE(MainEnabled());
    }
    InstallWaitNoticeFactory({});
    InstallMessagePump({});
}

}  // namespace
