// The sign-in dialogs offscreen: the entry rules as the reset dialog applies them, the login
// dialog's own checks, links and language switch, the service settings dialog's commands, and
// the approval wait ending on its timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>

#include "SignInTestSupport.h"
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/Base64.h"
#include "core/TextKeys.h"
#include "service/ChannelAuthorization.h"
#include "service/ServiceCall.h"
#include "signin/CLogin.h"
#include "signin/CResetPW.h"
#include "signin/CSettingDlg.h"
#include "signin/CWenmoPooling.h"
#include "signin/WenmoApproval.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/service/ServiceTestSupport.h"

namespace {

using kestrum::test::EventuallyProcessingEvents;

// The order in which Tab goes through the controls `ids` (hidden ones included).
std::vector<int> TabOrder(const kestrum::ui::CDialog& dialog, const std::vector<int>& ids)
{
    // Maps each widget back to its id. Widgets in the chain that are not in ids are passed over,
    // and the walk stops when the chain returns to the first control or ends; two ids on one
    // widget keep the later id.
    std::map<QWidget*, int> idOf;
    for (int id : ids)
        idOf[dialog.GetDlgItem(id)] = id;
    std::vector<int> order;
    QWidget* first = dialog.GetDlgItem(ids.front());
    QWidget* widget = first;
    do {
        if (const auto it = idOf.find(widget); it != idOf.end())
            order.push_back(it->second);
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != first);
    return order;
}

// The settings file cannot be written while this lives: a folder stands at its place.
class UnwritableSettingsFile {
public:
    // Removes the settings file and puts a folder with a child in its place, so writing the file
    // fails. The destructor removes the folder and leaves no settings file behind.
    UnwritableSettingsFile() : m_path(TheTestInstallation().SettingsFile())
    {
        std::filesystem::remove(m_path);
        std::filesystem::create_directories(m_path / "occupied");
    }
    ~UnwritableSettingsFile() { std::filesystem::remove_all(m_path); }

private:
    std::filesystem::path m_path;
};

// The user picks an entry of a drop-down list.
void Choose(kestrum::ui::CDialog& dialog, int id, int index)
{
    // setCurrentIndex alone does not emit activated, which Qt reserves for user choices, so the
    // signal is emitted by hand to reach the dialog's handler.
    auto* combo = dialog.Item<QComboBox>(id);
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void Type(kestrum::ui::CDialog& dialog, int id, const QString& text)
{
    // ASSERT in a void helper only returns from the helper. The field is cleared and then typed
    // key by key, so it sees the keystrokes a user would make.
    auto* edit = dialog.Item<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// A login dialog whose workers are not started: the test sees what would be handed over.
class TestLogin : public CLogin {
public:
    // Counts of the workers the dialog would have started, read by the tests after their clicks.
    int loginsStarted = 0;
    int resetsStarted = 0;

protected:
    void StartLogin(std::shared_ptr<LoginView>) override { ++loginsStarted; }
    void StartResetPassword(std::shared_ptr<LoginView>) override { ++resetsStarted; }
};

// An end code no command of the dialogs gives.
constexpr int kEndedByTheTest = 42;

// A dialog whose worker waits for a held reply goes: it must go at once, and nothing of its
// worker may happen afterwards. Once the held reply is let go, a worker still running would
// carry on with its next request or its message; none may come within a few seconds.
void ExpectNothingAfterTheHeldReply(const SeamRecorder& recorder)
{
    // The request log is cleared first, so only requests made after the release count.
    SharedService().ClearRequests();
    SharedService().ReleaseHeldReplies();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polls for up to three seconds, handling events every 20 ms so that queued worker callbacks
    // can run. It stops early as soon as a request or a box appears.
    while (std::chrono::steady_clock::now() < until && SharedService().Requests().empty() && recorder.Boxes().empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(SharedService().Requests().empty()) << "a request came after the dialog had gone";
    EXPECT_TRUE(recorder.Boxes().empty()) << "a message came after the dialog had gone";
}

// Holds the real reply to `operation` at the shared service.
void HoldReplyTo(const std::string& operation)
{
    // With no status the service makes its real reply, and hold keeps that reply back until the
    // held replies are released.
    kestrum::test::ScriptedReply held;
    held.operation = operation;
    held.status = std::nullopt;
    held.hold = true;
    SharedService().QueueReply(held);
}

TEST(ResetEntryDialogTest, ModeDecidesTheMaskAndOkChecksTheValues)
{
    MessageBoxRecorder boxes;
    // Every box is answered OK, so the length message does not block the click.
    boxes.AnswerAlways(IDOK);
    for (int mode : {0, 1}) {
        CResetPW dialog;
        dialog.m_mode = mode;
        dialog.m_title = mode == 1 ? u"Change" : u"";
        QLineEdit::EchoMode echo{};
        QString title;
        // Runs once the modal loop has started, so the controls exist; the echo mode and title are
        // read before any typing.
        QTimer::singleShot(0, [&] {
            echo = dialog.Item<QLineEdit>(1056)->echoMode();
            title = dialog.Window()->windowTitle();
            Type(dialog, 1056, mode == 1 ? "OldSecret1" : "123");  // a code of 3 is too short
            Type(dialog, 1060, "NewSecret1");
            Type(dialog, 1064, "NewSecret1");
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            // In reset mode the three-character code is refused and the dialog stays open; a
            // four-character code then lets OK end it.
            if (mode == 0) {
                EXPECT_TRUE(dialog.Window()->isVisible());
                Type(dialog, 1056, "1234");
                QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            }
        });
        EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDOK);
        // Change mode masks the first field, while reset mode shows the code in clear. An empty
        // title falls back to the reset title.
        EXPECT_EQ(echo, mode == 1 ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(title, mode == 1 ? QString("Change") : QString::fromStdU16String(En(kTitleResetPassword)));
        EXPECT_EQ(dialog.m_firstValue, mode == 1 ? u"OldSecret1" : u"1234");
        EXPECT_EQ(dialog.m_secondValue, u"NewSecret1");
    }
    // This is the only box over both modes, because the change mode's current secret of 10
    // characters passes.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{u"The code must be 4 to 16 characters long."}));
}

// The dialog goes (its close box, the program's end) while the sign-in waits for the service:
// the request is cut short and the worker is over when the dialog is, the session not saved.
TEST(LoginDialogTest, DialogThatGoesWhileTheSignInWaitsCutsItShort)
{
    ResetSharedService();
    SaveServiceSettings();
    // The settings before the attempt, used to show that the cut-short sign-in wrote nothing.
    const std::optional<std::string> settingsBefore = TheTestInstallation().ReadSettingsJson();
    SeamRecorder recorder;
    HoldReplyTo("auth/preLogin");
    // The guard reports whether the held reply had been released. It is checked after the dialog's
    // block to show that the dialog went without waiting for it.
    const kestrum::test::HeldReplyGuard guard(SharedService());
    {
        // Create shows the dialog without a modal loop, so the test keeps control and can destroy
        // the dialog by leaving the block.
        CLogin dialog;
        ASSERT_TRUE(dialog.Create());
        Type(dialog, 1005, "an.nguyen");
        Type(dialog, 1007, "Demo@2024pw");
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        // The held preLogin request has reached the service, so the worker is waiting on it when
        // the dialog is destroyed.
        ASSERT_TRUE(EventuallyProcessingEvents([] { return !SharedService().RequestsTo("auth/preLogin").empty(); }));
    }
    EXPECT_FALSE(guard.Released()) << "the dialog waited for the held reply";
    ExpectNothingAfterTheHeldReply(recorder);
    EXPECT_TRUE(TheTestInstallation().ReadSettingsJson() == settingsBefore) << "the settings were written";
}

TEST(LoginDialogTest, ABlankUserNameStartsNothing)
{
    SaveServiceSettings();
    MessageBoxRecorder boxes;
    boxes.AnswerAlways(IDOK);
    TestLogin dialog;
    QTimer::singleShot(0, [&] {
        // Spaces only: refused with a box, and the dialog stays open.
        Type(dialog, 1005, "   ");
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        EXPECT_FALSE(dialog.EndRequested());
        Type(dialog, 1005, " an.nguyen ");
        Type(dialog, 1007, " pw ");
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        // The user name is handed over trimmed, and the password keeps its spaces.
        EXPECT_EQ(dialog.View()->User(), u"an.nguyen");
        EXPECT_EQ(dialog.View()->Password(), u" pw ");
        // OK stays disabled once a sign-in has been handed over.
        EXPECT_FALSE(dialog.GetDlgItem(kestrum::ui::IDOK)->isEnabled());
        auto* types = dialog.Item<QComboBox>(1050);
        EXPECT_EQ(types->count(), 6);
        EXPECT_EQ(types->currentIndex(), 0);
        EXPECT_EQ(types->itemText(5), QString::fromStdU16String(En(kChoiceTaxCode)));
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDCANCEL);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{En(kErrorEnterUserName)}));
    // One start: only the click with the trimmed name reached StartLogin.
    EXPECT_EQ(dialog.loginsStarted, 1);
}

TEST(LoginDialogTest, EscapeEndsNothingAndTheCloseBoxCancels)
{
    SaveServiceSettings();
    TestLogin dialog;
    QTimer::singleShot(0, [&] {
        Type(dialog, 1005, "an.nguyen");
        // Escape in the field and Escape on the window both leave the dialog open.
        QTest::keyClick(dialog.GetDlgItem(1005), Qt::Key_Escape);
        QTest::keyClick(dialog.Window(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.EndRequested());
        dialog.EndDialog(kEndedByTheTest);
    });
    EXPECT_EQ(dialog.DoModal(), kEndedByTheTest);

    TestLogin closed;
    // The close box ends the modal run with IDCANCEL.
    QTimer::singleShot(0, [&] { closed.Window()->close(); });
    EXPECT_EQ(closed.DoModal(), kestrum::ui::IDCANCEL);
}

TEST(LoginDialogTest, TabGoesThroughTheControlsInTheOrderOfTheTable)
{
    SaveServiceSettings();
    TestLogin dialog;
    // The expected Tab order; 1003 is the settings button, which is hidden here.
    const std::vector<int> table{1005, 1007, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, 1003, 1050, 1048};
    std::vector<int> order, visited;
    QTimer::singleShot(0, [&] {
        order = TabOrder(dialog, table);
        // The key itself, from the user name on; the hidden settings button is passed over.
        dialog.GetDlgItem(1005)->setFocus();
        // At most six Tab presses. Each records the table id that got focus, or -1 for a widget
        // outside the table, and the loop stops once the window has no focus widget.
        for (int i = 0; i < 6 && dialog.Window()->focusWidget() != nullptr; ++i) {
            QTest::keyClick(dialog.Window()->focusWidget(), Qt::Key_Tab);
            int reached = -1;
            for (int id : table)
                if (dialog.GetDlgItem(id) == dialog.Window()->focusWidget())
                    reached = id;
            visited.push_back(reached);
        }
        dialog.EndDialog(kEndedByTheTest);
    });
    ASSERT_EQ(dialog.DoModal(), kEndedByTheTest);
    EXPECT_EQ(order, table);
    // Six presses from the user name cycle back to it; 1003 is in the focus chain but is never
    // reached.
    EXPECT_EQ(visited, (std::vector<int>{1007, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, 1050, 1048, 1005}));
}

TEST(LoginDialogTest, UserNameLosesEveryKindOfWhiteSpaceAtBothEnds)
{
    SaveServiceSettings();
    MessageBoxRecorder boxes;
    boxes.AnswerAlways(IDOK);
    TestLogin dialog;
    QTimer::singleShot(0, [&] {
        auto* user = dialog.Item<QLineEdit>(1005);
        // No-break, em and ideographic spaces, a tab and a vertical tab.
        user->setText(QString::fromStdU16String(u"\u00A0\u2003\t\u3000\v"));
        // Every one of these characters counts as white space, so the field is blank and refused.
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        user->setText(QString::fromStdU16String(u"\u00A0\u3000 an nguyen\t\u2003\u00A0"));
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        // Trimming removes every kind of space at both ends but keeps the one inside.
        EXPECT_EQ(dialog.View()->User(), u"an nguyen");
        dialog.EndDialog(kEndedByTheTest);
    });
    EXPECT_EQ(dialog.DoModal(), kEndedByTheTest);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{En(kErrorEnterUserName)}));
    EXPECT_EQ(dialog.loginsStarted, 1);
}

TEST(LoginDialogTest, ForgotPasswordLinkNeedsAUserNameAndAYes)
{
    SaveServiceSettings();
    MessageBoxRecorder boxes;
    // Answers are given in order: OK for the missing-name box, No for the first question, then Yes
    // for every box after that.
    boxes.Answer(IDOK);
    boxes.Answer(IDNO);
    boxes.AnswerAlways(IDYES);
    TestLogin dialog;
    std::vector<int> resetsAfterEachClick;
    QTimer::singleShot(0, [&] {
        QWidget* link = dialog.GetDlgItem(1008);
        Type(dialog, 1005, "  ");
        QTest::mouseClick(link, Qt::LeftButton);  // no user name: kErrorEnterUserName
        resetsAfterEachClick.push_back(dialog.resetsStarted);
        Type(dialog, 1005, " an.nguyen ");
        QTest::mouseClick(link, Qt::LeftButton);  // kAskResetPassword, No
        resetsAfterEachClick.push_back(dialog.resetsStarted);
        QTest::mouseClick(link, Qt::LeftButton);  // kAskResetPassword, Yes
        resetsAfterEachClick.push_back(dialog.resetsStarted);
        EXPECT_EQ(dialog.View()->User(), u"an.nguyen");
        dialog.EndDialog(kEndedByTheTest);
    });
    EXPECT_EQ(dialog.DoModal(), kEndedByTheTest);
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::u16string>{En(kErrorEnterUserName), En(kAskResetPassword), En(kAskResetPassword)}));
    // Only the confirmed question starts a reset, and no sign-in is started.
    EXPECT_EQ(resetsAfterEachClick, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(dialog.loginsStarted, 0);
}

TEST(LoginDialogTest, SettingsCommandClosesAnOpenSettingsWindowFirst)
{
    SaveServiceSettings();
    // Another window with the settings dialog's title, shown before the command.
    QWidget stray;
    stray.setWindowTitle(QString::fromStdU16String(En(kTitleServiceSettings)));
    stray.show();
    TestLogin dialog;
    bool strayVisibleWhileSettingsRun = true;
    QString runningTitle;
    QTimer::singleShot(0, [&] {
        // The settings dialog runs modally inside the click.
        QTimer::singleShot(0, [&] {
            strayVisibleWhileSettingsRun = stray.isVisible();
            if (QWidget* settings = QApplication::activeModalWidget()) {
                runningTitle = settings->windowTitle();
                settings->close();
            }
        });
        qobject_cast<QPushButton*>(dialog.GetDlgItem(1003))->click();
        dialog.EndDialog(kEndedByTheTest);
    });
    EXPECT_EQ(dialog.DoModal(), kEndedByTheTest);
    EXPECT_FALSE(strayVisibleWhileSettingsRun);
    EXPECT_EQ(runningTitle, QString::fromStdU16String(En(kTitleServiceSettings)));
}

TEST(LoginDialogTest, LanguageChangeThatCannotBeSavedIsToldAndUndone)
{
    SaveServiceSettings();
    MessageBoxRecorder boxes;
    // Yes to the restart question, so the dialog tries to save the new language.
    boxes.AnswerAlways(IDYES);
    TestLogin dialog;
    int selection = -1;
    QTimer::singleShot(0, [&] {
        {
            // The save runs while the settings file cannot be written; the folder goes when the
            // block ends.
            UnwritableSettingsFile unwritable;
            Choose(dialog, 1048, 1);
        }
        EXPECT_FALSE(dialog.EndRequested());
        selection = dialog.Item<QComboBox>(1048)->currentIndex();
        dialog.EndDialog(kEndedByTheTest);
    });
    EXPECT_EQ(dialog.DoModal(), kEndedByTheTest);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{En(kAskRestartForLanguage), En(kErrorSettingsNotSaved)}));
    // The failed save sets both the selection and the configured language back to English.
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(dialog.Config().langId, kLangEnglish);
}

TEST(LoginDialogTest, LanguageChangeIsSavedOnlyWhenConfirmed)
{
    SaveServiceSettings();
    {
        MessageBoxRecorder boxes;
        // No to the restart question: the choice is undone and the dialog keeps running.
        boxes.AnswerAlways(IDNO);
        TestLogin dialog;
        QTimer::singleShot(0, [&] {
            Choose(dialog, 1048, 1);
            EXPECT_EQ(dialog.Item<QComboBox>(1048)->currentIndex(), 0);
            dialog.EndDialog(kestrum::ui::IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDCANCEL);
        EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{En(kAskRestartForLanguage)}));
    }
    MessageBoxRecorder boxes;
    boxes.AnswerAlways(IDYES);
    TestLogin dialog;
    QTimer::singleShot(0, [&] { Choose(dialog, 1048, 1); });
    // Yes: the language is saved and the dialog ends with kLanguageChanged.
    EXPECT_EQ(dialog.DoModal(), CLogin::kLanguageChanged);
    ConfigData stored;
    ASSERT_TRUE(stored.LoadFromFile());
    // Entry 1 of the language list is stored as Vietnamese.
    EXPECT_EQ(stored.langId, kLangVietnamese);
    SaveServiceSettings();  // English again for the other tests
}

TEST(ServiceSettingsDialogTest, TabGoesSaveCancelTest)
{
    SaveServiceSettings();
    CSettingDlg dialog(nullptr);
    std::vector<int> order;
    QTimer::singleShot(0, [&] {
        // The page's tab control 2021, then the Save and Cancel buttons, then the Test button
        // 1051.
        order = TabOrder(dialog, {2021, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, 1051});
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(order, (std::vector<int>{2021, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, 1051}));
}

// The service settings dialog writes as large as the other dialogs (the login dialog's user
// name field here): its buttons, its tab and every label and field of its page.
TEST(ServiceSettingsDialogTest, TextIsAsLargeAsInTheLoginDialog)
{
    SaveServiceSettings();
    int loginText = 0;
    TestLogin login;
    QTimer::singleShot(0, [&] {
        // The reference size in pixels, taken from the login dialog's user name field.
        loginText = QFontInfo(login.GetDlgItem(1005)->font()).pixelSize();
        login.EndDialog(kEndedByTheTest);
    });
    login.DoModal();

    CSettingDlg dialog(nullptr);
    std::map<QString, int> sizes;  // by control
    QTimer::singleShot(0, [&] {
        for (int id : {2021, kestrum::ui::IDOK, kestrum::ui::IDCANCEL, 1051})
            sizes[QStringLiteral("control %1").arg(id)] = QFontInfo(dialog.GetDlgItem(id)->font()).pixelSize();
        // Direct children of the tab control: labels are keyed by their text, fields by their
        // ctrlId property.
        for (QWidget* child : dialog.GetDlgItem(2021)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (auto* label = qobject_cast<QLabel*>(child))
                sizes["label " + label->text()] = QFontInfo(label->font()).pixelSize();
            else if (auto* field = qobject_cast<QLineEdit*>(child))
                sizes["field " + field->property("ctrlId").toString()] = QFontInfo(field->font()).pixelSize();
        }
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();

    ASSERT_GT(loginText, 0);
    // Four controls plus seven labels and seven fields. Two labels with the same text, or two
    // fields with the same id, would share a key and lower this count.
    EXPECT_EQ(sizes.size(), 4u + 7u + 7u);
    for (const auto& [control, size] : sizes)
        EXPECT_EQ(size, loginText) << control.toStdString();
}

TEST(ServiceSettingsDialogTest, SaveWritesThePageAndAFailedSaveSaysSo)
{
    const ConfigData before = SaveServiceSettings();
    MessageBoxRecorder boxes;
    boxes.AnswerAlways(IDOK);
    CSettingDlg dialog(nullptr);
    bool openAfterFailedSave = false;
    QTimer::singleShot(0, [&] {
        // A changed URL on the page, so the stored file can show it was saved.
        dialog.PageField(2)->setText("http://127.0.0.1:1/rssp/v1/");
        {
            UnwritableSettingsFile unwritable;
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            // With the file unwritable, OK shows the error and leaves the dialog open; this is
            // checked before the folder goes.
            openAfterFailedSave =
                !dialog.EndRequested() && boxes.Texts() == std::vector<std::u16string>{En(kErrorSettingsNotSaved)};
        }
        // The folder is gone now, so this OK saves and ends the dialog.
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDOK);
    EXPECT_TRUE(openAfterFailedSave);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::u16string>{En(kErrorSettingsNotSaved)}));
    ConfigData stored;
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_EQ(stored.restAPI.service_url, u"http://127.0.0.1:1/rssp/v1/");
    // Only the URL may differ, so putting back the old URL must give the record saved before.
    stored.restAPI.service_url = before.restAPI.service_url;
    EXPECT_EQ(stored, before);  // nothing else changed
}

TEST(ServiceSettingsDialogTest, TestCommandTriesThePageAtTheServiceAndFreesTheButtonAgain)
{
    ResetSharedService();
    SaveServiceSettings();
    SeamRecorder recorder;
    CSettingDlg dialog(nullptr);
    bool disabledWhileRunning = false;
    bool answered = false;
    std::vector<MessageBoxRequest> trial, blank;
    // Starts at 1, so a lambda that never ran fails the check.
    std::size_t requestsForBlank = 1;
    QTimer::singleShot(0, [&] {
        QWidget* test = dialog.GetDlgItem(1051);
        QTest::mouseClick(test, Qt::LeftButton);
        // Read right after the click: the trial runs in the background with the button disabled.
        disabledWhileRunning = !test->isEnabled();
        // Waits for both the result box and the button's return, so the trial is known to be over.
        answered = EventuallyProcessingEvents([&] { return !recorder.Boxes().empty() && test->isEnabled(); });
        trial = recorder.Boxes();

        // A blank field: refused before any request.
        recorder.Clear();
        SharedService().ClearRequests();
        // Field 6 set to a single space, which counts as blank.
        dialog.PageField(6)->setText(" ");
        QTest::mouseClick(test, Qt::LeftButton);
        blank = recorder.Boxes();
        requestsForBlank = SharedService().Requests().size();
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_TRUE(disabledWhileRunning);
    ASSERT_TRUE(answered);
    ASSERT_EQ(trial.size(), 1u);
    EXPECT_EQ(trial[0].text, En(kTextConnectionTestPassed));
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].text, En(kErrorFillAllFields));
    EXPECT_EQ(requestsForBlank, 0u);
}

TEST(ServiceSettingsDialogTest, DialogThatGoesDuringItsTestCutsTheTrialShort)
{
    ResetSharedService();
    SaveServiceSettings();
    SeamRecorder recorder;
    // The trial's relying-party sign-in is held, so the worker is still waiting when the dialog
    // goes.
    HoldReplyTo("auth/login");
    const kestrum::test::HeldReplyGuard guard(SharedService());
    {
        CSettingDlg dialog(nullptr);
        ASSERT_TRUE(dialog.Create());
        QTest::mouseClick(dialog.GetDlgItem(1051), Qt::LeftButton);
        ASSERT_TRUE(EventuallyProcessingEvents([] { return !SharedService().RequestsTo("auth/login").empty(); }));
    }
    EXPECT_FALSE(guard.Released()) << "the dialog waited for the held reply";
    ExpectNothingAfterTheHeldReply(recorder);
}

TEST(ServiceSettingsDialogTest, KeyStoreImportPutsTheChosenFileIntoTheField)
{
    SaveServiceSettings();
    const std::filesystem::path file = TheTestInstallation().Root() / "relying-party.p12";
    // Seventeen bytes with a zero byte inside, so the length is given explicitly; the file is
    // written in binary so that no byte is changed.
    const std::string bytes("\x30\x82\x00\x01key store\xff\x00end", 17);
    std::ofstream(file, std::ios::binary) << bytes;

    CSettingDlg dialog(nullptr);
    QString afterCancel, afterChoice;
    // Answers each file dialog once it is up: cancels the first, chooses the file in the second.
    int fileDialogs = 0;
    // The file dialog answered last. QPointer turns null once that dialog is deleted.
    QPointer<QFileDialog> answered;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (files == nullptr)
            return;
        if (files == answered) {
            files->reject();  // it did not take the answer: give up rather than hang
            return;
        }
        answered = files;
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        // The first file dialog is cancelled. The second gets the path typed into its name field,
        // and it is cancelled too if that field is missing.
        if (fileDialogs++ == 0 || name == nullptr) {
            files->reject();
        } else {
            name->setText(QString::fromStdString(file.string()));  // typed, as a user does
            static_cast<QDialog*>(files)->accept();                // as its Open button does
        }
    });
    // Polls every 20 ms, because each file dialog runs its own modal loop inside the click.
    answerer.start(20);
    const auto noFileDialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) == nullptr; };
    QTimer::singleShot(0, [&] {
        QLineEdit* keyStore = dialog.PageField(9);
        const QString before = keyStore->text();
        // The page's push button: the tab control hands its click to the dialog.
        QPushButton* browse = nullptr;
        // The loop keeps the last push button found under the tab control.
        for (QPushButton* button : dialog.GetDlgItem(2021)->findChildren<QPushButton*>())
            browse = button;
        ASSERT_NE(browse, nullptr);
        QTest::mouseClick(browse, Qt::LeftButton);
        // Waits until the first file dialog was answered and is gone.
        EventuallyProcessingEvents([&] { return fileDialogs == 1 && noFileDialog(); });
        // Records "unchanged" when the cancelled choice left the field as it was.
        afterCancel = keyStore->text() == before ? "unchanged" : keyStore->text();
        QTest::mouseClick(browse, Qt::LeftButton);
        EventuallyProcessingEvents([&] { return fileDialogs == 2 && noFileDialog(); });
        afterChoice = keyStore->text();
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(afterCancel, "unchanged");
    // The field holds the chosen file's bytes in Base64, and the chosen path is kept in
    // g_keyStoreFilePath.
    EXPECT_EQ(afterChoice.toStdString(), Base64Encode(bytes));
    EXPECT_EQ(std::filesystem::path(g_keyStoreFilePath), file);
}

// An approval request that the service (reset to its demo data) holds until the app answers.
RestClientContext HeldApprovalContext()
{
    // Resets the service and saves the settings, then builds a context for binh.tran with channel
    // authorization. The approval fields come from a new challenge's digest, in English.
    ResetSharedService();
    const ConfigData settings = SaveServiceSettings();
    RestClientContext context = MakeRestClientContext(settings);
    context.channelAuthorization = BuildChannelAuthorization(settings);
    context.user = u"binh.tran";
    context.password = u"Demo@2024pw";
    FillApprovalFields(context, ChallengeDigest(MakeApprovalChallenge()), kLangEnglish, false);
    return context;
}

TEST(ApprovalWaitDialogTest, CancelEndsTheWaitOnlyOnceTheRequestHasEnded)
{
    SeamRecorder quiet;
    RestClientContext context = HeldApprovalContext();
    int result = -1;
    // RunWenmoApproval calls the lambda to show the wait; the test builds the wait dialog from the
    // two texts it is handed.
    RunWenmoApproval(
        context, result, u"App", u"AB12-CD34", [&](const std::u16string& first, const std::u16string& second) {
            CWenmoPooling wait(first, second);
            QTimer::singleShot(0, [&] {
                EXPECT_EQ(wait.GetDlgItemText(1074), u":\tAB12-CD34");
                // Cancel is pressed only once the service holds the approval request.
                EXPECT_TRUE(EventuallyProcessingEvents([] { return !SharedService().PendingApprovals().empty(); }));
                QTest::mouseClick(wait.GetDlgItem(kestrum::ui::IDCANCEL), Qt::LeftButton);
            });
            // Ended by its timer once the cancelled request has finished, not by the Cancel button.
            EXPECT_EQ(wait.DoModal(), kestrum::ui::IDOK);
        });
    // A cancelled wait leaves 1 in result.
    EXPECT_EQ(result, 1);
}

TEST(ApprovalWaitDialogTest, EscapeLeavesTheRequestRunning)
{
    SeamRecorder quiet;
    RestClientContext context = HeldApprovalContext();
    int result = -1;
    const RestResponse reply = RunWenmoApproval(
        context, result, u"App", u"AB12-CD34", [&](const std::u16string& first, const std::u16string& second) {
            CWenmoPooling wait(first, second);
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(EventuallyProcessingEvents([] { return !SharedService().PendingApprovals().empty(); }));
                // Escape is pressed on the window and on the Cancel button.
                QTest::keyClick(wait.Window(), Qt::Key_Escape);
                QTest::keyClick(wait.GetDlgItem(kestrum::ui::IDCANCEL), Qt::Key_Escape);
                // Had Escape cancelled the request, the app's answer would come too late.
                SharedService().AcceptApproval();
            });
            EXPECT_EQ(wait.DoModal(), kestrum::ui::IDOK);
        });
    // Accepted while waiting: result 0, no error, and an access token in the reply.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reply.error, 0);
    EXPECT_FALSE(reply.accessToken.empty());
}

}  // namespace
