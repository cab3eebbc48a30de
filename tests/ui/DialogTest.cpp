// The dialog base: modal runs and end codes from any thread, Escape and close-box policies,
// timers by id, messages, the posted quit, a drop-down list's choice.
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiThread.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrum::ui {
namespace {

// Must equal the "id" in the JSON that RegisterTestTemplate parses, because ScriptedDialog's
// constructor asks for its template by this number. With a mismatch, every run would fail the way
// MissingTemplateFailsTheRun expects, returning -1.
constexpr int kTestTemplate = 9001;
// These are the control ids of the template's edit, Other button and combo box. The OK and Cancel
// buttons take ids 1 and 2. The tests expect the default button's id to come back from DoModal as
// IDOK.
constexpr int kEdit = 100;
constexpr int kOther = 101;
constexpr int kList = 102;

// Runs from every SetUp, so the same template id is registered once per test. ASSERT_TRUE in a
// void helper returns only from this helper. A parse failure therefore skips registration, and the
// calling test goes on to fail at DoModal.
void RegisterTestTemplate()
{
    auto t = ParseDialogTemplate(R"({"id": 9001, "size": [200, 80],
      "font": {"points": 8, "face": "MS Shell Dlg"},
      "style": ["popup", "caption", "sysmenu", "modalframe", "center"], "caption": "Test",
      "menu": 2001,
      "controls": [
        {"id": 100, "kind": "edit", "rect": [5, 5, 100, 14], "style": ["border", "tabstop"]},
        {"id": 101, "kind": "button", "rect": [5, 50, 50, 14], "style": ["tabstop"], "text": "Other"},
        {"id": 1, "kind": "button", "rect": [90, 50, 50, 14], "style": ["default", "tabstop"], "text": "OK"},
        {"id": 2, "kind": "button", "rect": [145, 50, 50, 14], "style": ["tabstop"], "text": "Cancel"},
        {"id": 102, "kind": "combobox", "rect": [110, 5, 85, 40], "style": ["dropdownlist", "tabstop"]}]})");
    ASSERT_TRUE(t.has_value());
    RegisterDialogTemplate(*t);
}

// A dialog whose test body runs once its modal loop is running.
class ScriptedDialog : public CDialog {
public:
    // The script is only stored here. OnInitDialog runs it later through a zero-delay timer, so
    // the script sees a window whose modal loop is already processing events.
    explicit ScriptedDialog(std::function<void(ScriptedDialog&)> script)
        : CDialog(kTestTemplate), m_script(std::move(script))
    {}
    // These switches and logs are set by a test before DoModal and read after it returns. The
    // object outlives the run, so they remain readable afterwards. swallowEscape is read by
    // PreTranslateMessage, and hideOnClose by OnClose.
    bool swallowEscape = false;
    bool hideOnClose = false;
    std::vector<uintptr_t> timerTicks;
    std::vector<int> commands;
    // Recorded in OnInitDialog. The worker test compares it with the test thread's id to show that
    // initialisation ran on the GUI thread even though DoModal was called elsewhere.
    Qt::HANDLE initThread = nullptr;

    // Returning true consumes the message before the dialog handles it. Only a key-down of Escape
    // is consumed, and only while swallowEscape is set. A key-up, any other key, or the flag left
    // false lets the message through.
    bool PreTranslateMessage(const Msg& msg) override
    {
        return swallowEscape && msg.kind == MsgKind::KeyDown && msg.key == Qt::Key_Escape;
    }
    // Logs each command id and then defers to the base class, so default handling such as OK
    // ending the run still happens. Tests compare the log, for example {kOther, IDOK}.
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        return CDialog::OnCommand(id);
    }

protected:
    // The script is queued on the dialog window with a zero delay rather than called here, so it
    // runs inside the modal loop. Calling EndDialog directly during initialisation is the separate
    // case covered by EndDialogDuringInitialisationEndsAtOnce.
    bool OnInitDialog() override
    {
        initThread = QThread::currentThreadId();
        if (m_script)
            QTimer::singleShot(0, Window(), [this] { m_script(*this); });
        return true;
    }
    void OnTimer(uintptr_t id) override { timerTicks.push_back(id); }
    // With hideOnClose set, the close box only hides the window, and the run continues until
    // something calls EndDialog. Otherwise the base handling runs, which the close-box test
    // expects to end the run with IDCANCEL.
    void OnClose() override
    {
        if (hideOnClose)
            ShowWindow(false);
        else
            CDialog::OnClose();
    }

private:
    std::function<void(ScriptedDialog&)> m_script;
};

class DialogTest : public ::testing::Test {
protected:
    // The quit flag is reset before each test because PostedQuitEndsRunningAndLaterModalLoops
    // leaves it set. While it is set, every later DoModal returns -1.
    void SetUp() override
    {
        RegisterTestTemplate();
        ResetQuitForTesting();
    }
    // Resets the flag again, then gives events the test left queued a short chance to run before
    // the next test starts.
    void TearDown() override
    {
        ResetQuitForTesting();
        test::ProcessEventsFor(5);
    }
};

// Each code is tried twice: once ended by the script on the GUI thread, and once by a worker the
// script starts. The worker sleeps 20 ms, so its EndDialog arrives while the loop is already
// waiting. DoModal must return the exact code both ways.
TEST_F(DialogTest, EndCodesFromTheGuiThreadAndFromAWorker)
{
    for (int code : {1, 2, 4}) {
        ScriptedDialog onGui([code](ScriptedDialog& d) { d.EndDialog(code); });
        EXPECT_EQ(onGui.DoModal(), code);

        std::thread worker;
        // The worker is created inside the script but joined only after DoModal returns. The
        // std::thread object is therefore declared outside the dialog, so that it outlives the
        // run.
        ScriptedDialog fromWorker([&worker, code](ScriptedDialog& d) {
            worker = std::thread([&d, code] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                d.EndDialog(code);
            });
        });
        EXPECT_EQ(fromWorker.DoModal(), code);
        worker.join();
    }
}

// Each run pushes three values: EndRequested before EndDialog (false), after it (true), and the
// window's visibility right after it (still true). The second run repeats false, true, true, which
// shows the flag is cleared when a new run starts.
TEST_F(DialogTest, EndRequestedTellsThatARunIsEndingWhileItsWindowIsStillUp)
{
    std::vector<bool> seen;
    ScriptedDialog dialog([&seen](ScriptedDialog& d) {
        seen.push_back(d.EndRequested());
        d.EndDialog(1);
        seen.push_back(d.EndRequested());
        seen.push_back(d.Window()->isVisible());
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.DoModal(), 1);  // a new run starts without it
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false, true, true}));
}

TEST_F(DialogTest, EndDialogDuringInitialisationEndsAtOnce)
{
    class EndsInInit : public CDialog {
    public:
        EndsInInit() : CDialog(kTestTemplate) {}
        // EndDialog called from inside OnInitDialog: DoModal still returns 4, and afterwards the
        // window no longer exists.
        bool OnInitDialog() override
        {
            EndDialog(4);
            return true;
        }
    } dialog;
    EXPECT_EQ(dialog.DoModal(), 4);
    EXPECT_FALSE(dialog.IsWindow());
}

TEST_F(DialogTest, ModalDialogStartedOnAWorkerRunsOnTheGuiThread)
{
    ScriptedDialog dialog([](ScriptedDialog& d) { d.EndDialog(6); });
    // Atomics are needed because the worker writes these values while the test thread polls them.
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = dialog.DoModal();
        done = true;
    });
    // The test thread must keep processing events while it waits. The worker's DoModal runs on the
    // GUI thread, so with a plain join the dialog would never run and the join would never return.
    test::JoinWhenEnded(
        worker, [&] { return done.load(); }, "the worker's dialog", test::ProcessEventsBriefly);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(dialog.initThread, QThread::currentThreadId());
}

TEST_F(DialogTest, EscapeCancelsByDefaultAndIsSwallowedByPolicy)
{
    // Escape on the edit goes through default handling and ends the run with IDCANCEL.
    ScriptedDialog plain([](ScriptedDialog& d) { QTest::keyClick(d.GetDlgItem(kEdit), Qt::Key_Escape); });
    EXPECT_EQ(plain.DoModal(), IDCANCEL);

    // With swallowEscape set, the three Escapes sent to the edit, the Other button and the window
    // are all consumed. The empty command log shows that not even a Cancel command was produced.
    ScriptedDialog swallowing([](ScriptedDialog& d) {
        QTest::keyClick(d.GetDlgItem(kEdit), Qt::Key_Escape);
        QTest::keyClick(d.GetDlgItem(kOther), Qt::Key_Escape);
        QTest::keyClick(d.Window(), Qt::Key_Escape);
        // Still running: the dialog ends only with what follows.
        d.EndDialog(7);
    });
    swallowing.swallowEscape = true;
    EXPECT_EQ(swallowing.DoModal(), 7);
    EXPECT_TRUE(swallowing.commands.empty());
}

// Clicking Other logs kOther without ending the run. Focus is then moved to the edit, because
// after the click it may sit on Other, where Return could press that button instead of the default
// OK.
TEST_F(DialogTest, EnterPressesTheDefaultButtonAndButtonsSendTheirIds)
{
    ScriptedDialog enter([](ScriptedDialog& d) {
        QTest::mouseClick(d.GetDlgItem(kOther), Qt::LeftButton);
        d.GetDlgItem(kEdit)->setFocus();
        QTest::keyClick(d.GetDlgItem(kEdit), Qt::Key_Return);
    });
    EXPECT_EQ(enter.DoModal(), IDOK);
    EXPECT_EQ(enter.commands, (std::vector<int>{kOther, IDOK}));
}

// A choice reported while the list is still up (as some styles and Qt versions report it, the
// chosen row flashing) reaches the handler with the list closed, and at once, as the choice's
// own notification: what the handler opens then has the keyboard.
TEST_F(DialogTest, AChoiceInADropDownListReachesItsHandlerWithTheListClosed)
{
    // Records whether the popup was visible each time the SelChange handler runs, one entry per
    // activation.
    std::vector<bool> listUpInHandler;
    bool listUpWhenChosen = false;
    size_t handledAtOnce = 0;
    ScriptedDialog dialog([&](ScriptedDialog& d) {
        auto* list = d.Item<QComboBox>(kList);
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        list->showPopup();
        // Confirms the popup really is up at the moment of the first choice, so the test covers
        // the case where the list is still open.
        listUpWhenChosen = list->view()->window()->isVisible();
        list->setCurrentIndex(1);
        Q_EMIT list->activated(1);
        // Read right after the first emit. A value of 1 means the handler ran during that emit
        // rather than being deferred to a later event.
        handledAtOnce = listUpInHandler.size();
        Q_EMIT list->activated(1);  // and with the list closed, as the keyboard on the closed box reports it
        d.EndDialog(IDOK);
    });
    // Mapped before DoModal, so the handler is in place before the script emits activated. The
    // expected {false, false} means the list was closed on both calls.
    dialog.MapNotify(kList, ControlNotify::SelChange,
                     [&] { listUpInHandler.push_back(dialog.Item<QComboBox>(kList)->view()->window()->isVisible()); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(listUpWhenChosen);
    EXPECT_EQ(handledAtOnce, 1U);
    EXPECT_EQ(listUpInHandler, (std::vector<bool>{false, false}));
}

TEST_F(DialogTest, CloseBoxCancelsOrFollowsTheDialogsPolicy)
{
    // Closing the window with hideOnClose left false ends the run with IDCANCEL.
    ScriptedDialog closing([](ScriptedDialog& d) { d.Window()->close(); });
    EXPECT_EQ(closing.DoModal(), IDCANCEL);

    ScriptedDialog hiding([](ScriptedDialog& d) {
        d.Window()->close();
        // The window is hidden, yet the run continues; only the following EndDialog(9) decides the
        // result.
        EXPECT_FALSE(d.Window()->isVisible());
        d.EndDialog(9);
    });
    hiding.hideOnClose = true;
    EXPECT_EQ(hiding.DoModal(), 9);
}

TEST_F(DialogTest, TimersReportTheirIdsAndStopWhenKilled)
{
    ScriptedDialog dialog([](ScriptedDialog& d) {
        // SetTimer returns the id it was given. After each timer has ticked at least twice, the
        // first KillTimer on 1224 succeeds and the second fails because that timer is already
        // gone.
        EXPECT_EQ(d.SetTimer(1224, 10), 1224u);
        EXPECT_EQ(d.SetTimer(5, 15), 5u);
        EXPECT_TRUE(test::EventuallyProcessingEvents([&] {
            const auto& t = d.timerTicks;
            return std::count(t.begin(), t.end(), 1224u) >= 2 && std::count(t.begin(), t.end(), 5u) >= 2;
        }));
        EXPECT_TRUE(d.KillTimer(1224));
        EXPECT_FALSE(d.KillTimer(1224));
        d.timerTicks.clear();
        test::ProcessEventsFor(60);
        // If no tick arrives in that time the loop checks nothing. It only rules out a late tick
        // of the killed timer.
        for (uintptr_t id : d.timerTicks)
            EXPECT_EQ(id, 5u);
        d.EndDialog(1);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // Without a window there is no timer.
    EXPECT_EQ(dialog.SetTimer(1224, 10), 0u);
}

TEST_F(DialogTest, WorkerCallBlocksAndReturnsTheGuiThreadsAnswer)
{
    std::atomic<bool> done{false};
    Qt::HANDLE ranOn = nullptr;
    int answer = 0;
    std::thread worker([&] {
        // The worker blocks inside RunOnGuiThread until the lambda has run on the GUI thread.
        // answer and ranOn are plain variables because the join orders the worker's writes before
        // the test reads them.
        answer = RunOnGuiThread([&] {
            ranOn = QThread::currentThreadId();
            return 42;
        });
        done = true;
    });
    test::JoinWhenEnded(
        worker, [&] { return done.load(); }, "the worker's call", test::ProcessEventsBriefly);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST_F(DialogTest, MessagesPostedAndSentFromAWorkerRunOnTheGuiThread)
{
    std::vector<std::pair<unsigned, intptr_t>> seen;
    ScriptedDialog dialog([&](ScriptedDialog& d) {
        // The handler doubles wParam, so the sent 21 comes back as 42. It is mapped inside the
        // script because it needs the running dialog.
        d.MapMessage(WM_USER + 101, [&](intptr_t w, intptr_t) -> intptr_t {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            seen.emplace_back(WM_USER + 101, w);
            return w * 2;
        });
        // These locals live only as long as the script. The worker is joined before the script
        // returns, so it never touches them after they go out of scope.
        std::atomic<intptr_t> sent{0};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            EXPECT_TRUE(d.PostMessage(WM_USER + 101, 1008));
            sent = d.SendMessage(WM_USER + 101, 21);
            done = true;
        });
        // The join waits for two things: the worker to finish, and both messages to be handled on
        // this thread, which keeps processing events meanwhile.
        test::JoinWhenEnded(
            worker, [&] { return done.load() && seen.size() == 2; }, "the worker's messages",
            test::ProcessEventsBriefly);
        EXPECT_EQ(sent.load(), 42);
        d.EndDialog(1);
    });
    dialog.DoModal();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, 1008);                     // the posted one arrives first: it was queued first
    EXPECT_FALSE(dialog.PostMessage(WM_USER + 101, 1));  // no window any more
}

TEST_F(DialogTest, MenuCommandsReachTheDialog)
{
    ScriptedDialog dialog([](ScriptedDialog& d) {
        // The template's "menu" entry gives the dialog a menu bar. Command 2005 is looked up in
        // it, and SetMenuItemText renames that same QAction. Triggering it reaches OnCommand,
        // where it is logged.
        ASSERT_NE(d.MenuBar(), nullptr);
        QAction* about = FindMenuCommand(d.MenuBar(), 2005);
        ASSERT_NE(about, nullptr);
        EXPECT_FALSE(about->icon().isNull());
        EXPECT_TRUE(SetMenuItemText(d.MenuBar(), 2005, "About"));
        EXPECT_EQ(about->text(), "About");
        about->trigger();
        d.EndDialog(1);
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.commands.front(), 2005);
}

TEST_F(DialogTest, PostedQuitEndsRunningAndLaterModalLoops)
{
    // PostQuitMessage inside a running loop ends it with -1. The flag then stays set, so the later
    // run also returns -1 even though its script calls EndDialog(1).
    ScriptedDialog outer([](ScriptedDialog&) { PostQuitMessage(0); });
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_TRUE(IsQuitPosted());
    ScriptedDialog later([](ScriptedDialog& d) { d.EndDialog(1); });
    EXPECT_EQ(later.DoModal(), -1);
}

// A modal dialog that names no owner belongs, as the window manager sees it, to the innermost
// modal window open, else to the main window: the window manager keeps it above that one.
TEST_F(DialogTest, AModalDialogNamingNoOwnerIsOwnedByTheInnermostModalWindow)
{
    QWidget* mainWindow = nullptr;
    QWidget* firstOwner = nullptr;
    QWidget* secondOwner = nullptr;
    QWindow* secondTransient = nullptr;
    QWidget* firstWindow = nullptr;
    QWindow* firstHandle = nullptr;
    // The runs nest: main opens first from its script, and first opens second from its own. The
    // pointers are captured while each window exists and are only compared after all runs have
    // ended.
    ScriptedDialog second([&](ScriptedDialog& d) {
        secondOwner = d.Window()->parentWidget();
        secondTransient = d.Window()->windowHandle()->transientParent();
        d.EndDialog(1);
    });
    ScriptedDialog first([&](ScriptedDialog& d) {
        firstWindow = d.Window();
        firstHandle = d.Window()->windowHandle();
        firstOwner = d.Window()->parentWidget();
        second.DoModal();
        d.EndDialog(1);
    });
    ScriptedDialog main([&](ScriptedDialog& d) {
        mainWindow = d.Window();
        first.DoModal();
        d.EndDialog(1);
    });
    // main is registered as the main window only for this run and cleared afterwards, so no later
    // dialog takes this local object, destroyed at the end of the test, as its owner.
    SetMainWnd(&main);
    main.DoModal();
    SetMainWnd(nullptr);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_NE(firstWindow, nullptr);
    EXPECT_EQ(firstOwner, mainWindow);
    EXPECT_EQ(secondOwner, firstWindow);
    EXPECT_EQ(secondTransient, firstHandle);
}

TEST_F(DialogTest, MissingTemplateFailsTheRun)
{
    // No template is registered under 4242, so both the modal run and Create fail.
    CDialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.Create());
}

}  // namespace
}  // namespace kestrum::ui
