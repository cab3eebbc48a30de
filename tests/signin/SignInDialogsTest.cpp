// The sign-in dialogs offscreen: the entry rules as the reset dialog applies them, the login
// dialog's own checks and language switch, and the approval wait ending on its timer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include "ServiceTestSupport.h"
#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "service/ChannelAuthorization.h"
#include "service/ServiceCall.h"
#include "signin/CLogin.h"
#include "signin/CResetPW.h"
#include "signin/CWenmoPooling.h"
#include "signin/WenmoApproval.h"

namespace {

// Answers every message box with `answer` and keeps what was asked.
class AnsweringBoxes {
public:
    explicit AnsweringBoxes(int answer)
    {
        m_previous = InstallMessageBoxPresenter([this, answer](const MessageBoxRequest& request) {
            texts.push_back(request.text);
            return answer;
        });
    }
    ~AnsweringBoxes() { InstallMessageBoxPresenter(m_previous); }
    std::vector<std::u16string> texts;

private:
    MessageBoxPresenter m_previous;
};

// The user picks an entry of a drop-down list.
void Choose(kestrum::ui::CDialog& dialog, int id, int index)
{
    auto* combo = dialog.Item<QComboBox>(id);
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void Type(kestrum::ui::CDialog& dialog, int id, const QString& text)
{
    auto* edit = dialog.Item<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// A login dialog whose workers are not started: the test sees what would be handed over.
class TestLogin : public CLogin {
public:
    int loginsStarted = 0;
    int resetsStarted = 0;

protected:
    void StartLogin(std::shared_ptr<LoginView>) override { ++loginsStarted; }
    void StartResetPassword(std::shared_ptr<LoginView>) override { ++resetsStarted; }
};

TEST(ResetEntryDialogTest, ModeDecidesTheMaskAndOkChecksTheValues)
{
    AnsweringBoxes boxes(IDOK);
    for (int mode : {0, 1}) {
        CResetPW dialog;
        dialog.m_mode = mode;
        dialog.m_title = mode == 1 ? u"Change" : u"";
        QLineEdit::EchoMode echo{};
        QString title;
        QTimer::singleShot(0, [&] {
            echo = dialog.Item<QLineEdit>(1056)->echoMode();
            title = dialog.Window()->windowTitle();
            Type(dialog, 1056, mode == 1 ? "OldSecret1" : "123");  // a code of 3 is too short
            Type(dialog, 1060, "NewSecret1");
            Type(dialog, 1064, "NewSecret1");
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            if (mode == 0) {
                EXPECT_TRUE(dialog.Window()->isVisible());
                Type(dialog, 1056, "1234");
                QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            }
        });
        EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDOK);
        EXPECT_EQ(echo, mode == 1 ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(title, mode == 1 ? QString("Change") : QString::fromStdU16String(En(u"120=")));
        EXPECT_EQ(dialog.m_firstValue, mode == 1 ? u"OldSecret1" : u"1234");
        EXPECT_EQ(dialog.m_secondValue, u"NewSecret1");
    }
    EXPECT_EQ(boxes.texts, (std::vector<std::u16string>{EnFormatted(u"221=", {4, 16})}));
}

TEST(LoginDialogTest, ABlankUserNameStartsNothing)
{
    SaveServiceSettings();
    AnsweringBoxes boxes(IDOK);
    TestLogin dialog;
    QTimer::singleShot(0, [&] {
        Type(dialog, 1005, "   ");
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        QTest::keyClick(dialog.Window(), Qt::Key_Escape);  // swallowed
        EXPECT_TRUE(dialog.Window()->isVisible());
        Type(dialog, 1005, " an.nguyen ");
        Type(dialog, 1007, " pw ");
        QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        EXPECT_EQ(dialog.View()->User(), u"an.nguyen");
        EXPECT_EQ(dialog.View()->Password(), u" pw ");
        EXPECT_FALSE(dialog.GetDlgItem(kestrum::ui::IDOK)->isEnabled());
        auto* types = dialog.Item<QComboBox>(1050);
        EXPECT_EQ(types->count(), 6);
        EXPECT_EQ(types->currentIndex(), 0);
        EXPECT_EQ(types->itemText(5), QString::fromStdU16String(En(u"131=")));
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDCANCEL);
    EXPECT_EQ(boxes.texts, (std::vector<std::u16string>{En(u"205=")}));
    EXPECT_EQ(dialog.loginsStarted, 1);
}

TEST(LoginDialogTest, LanguageChangeIsSavedOnlyWhenConfirmed)
{
    SaveServiceSettings();
    {
        AnsweringBoxes boxes(IDNO);
        TestLogin dialog;
        QTimer::singleShot(0, [&] {
            Choose(dialog, 1048, 1);
            EXPECT_EQ(dialog.Item<QComboBox>(1048)->currentIndex(), 0);
            dialog.EndDialog(kestrum::ui::IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), kestrum::ui::IDCANCEL);
        EXPECT_EQ(boxes.texts, (std::vector<std::u16string>{En(u"259=")}));
    }
    AnsweringBoxes boxes(IDYES);
    TestLogin dialog;
    QTimer::singleShot(0, [&] { Choose(dialog, 1048, 1); });
    EXPECT_EQ(dialog.DoModal(), CLogin::kLanguageChanged);
    ConfigData stored;
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_EQ(stored.langId, kLangVietnamese);
    SaveServiceSettings();  // English again for the other tests
}

TEST(ApprovalWaitDialogTest, CancelEndsTheWaitOnlyOnceTheRequestHasEnded)
{
    ResetSharedService();
    const ConfigData settings = SaveServiceSettings();
    SeamRecorder quiet;
    // A request the service holds until the app answers.
    RestClientContext context = MakeRestClientContext(settings);
    context.channelAuthorization = BuildChannelAuthorization(settings);
    context.user = u"binh.tran";
    context.password = u"Demo@2024pw";
    FillApprovalFields(context, ChallengeDigest(MakeApprovalChallenge()), kLangEnglish, false);
    int result = -1;
    bool visibleAfterCancel = false;
    RunWenmoApproval(context, result, u"App", u"AB12-CD34", [&](const std::u16string& first, const std::u16string& second) {
        CWenmoPooling wait(first, second);
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(wait.GetDlgItemText(1074), u":\tAB12-CD34");
            QElapsedTimer held;
            held.start();
            while (SharedService().PendingApprovals().empty() && held.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::keyClick(wait.Window(), Qt::Key_Escape);
            QTest::mouseClick(wait.GetDlgItem(kestrum::ui::IDCANCEL), Qt::LeftButton);
            visibleAfterCancel = wait.Window()->isVisible();
        });
        EXPECT_EQ(wait.DoModal(), kestrum::ui::IDOK);
    });
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_EQ(result, 1);
}

}  // namespace
