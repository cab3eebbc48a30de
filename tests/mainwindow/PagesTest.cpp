// The settings tab and the account pages as widgets (offscreen): what they show at start and
// what their controls save.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "mainwindow/AboutDlg.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "mainwindow/Settings.h"
#include "mainwindow/SystemTray.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiThread.h"
#include "resources/images/ImageRegistry.h"
#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every test gets a fresh TestInstallation and a MessageBoxRecorder, so all boxes the pages raise
// are recorded and answered instead of shown.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default answer is No, so any question a test does not expect is declined; tests that
        // need Yes or OK set that themselves.
        boxes.AnswerAlways(IDNO);
        // The language-text cache is reset on both sides of a test, so a language saved by one
        // test (Vietnamese in the language tests) never reaches GetLangText lookups in the next.
        ResetLangTextCacheForTesting();
    }
    void TearDown() override
    {
        ResetLangTextCacheForTesting();
        // A quit posted by the relaunch or quit tests is cleared here, so IsQuitPosted starts
        // false in the next test.
        kestrum::ui::ResetQuitForTesting();
    }
    // Loads the configuration from its file on each call, so a check sees what a handler has
    // actually saved and not the page's own copy in memory.
    ConfigData Stored() const
    {
        ConfigData c;
        c.LoadFromFile();
        return c;
    }

    TestInstallation installation;
    MessageBoxRecorder boxes;
};

TEST_F(PagesTest, TheTreeShowsTheAccountPagesFirstAndTheIntroductionOnSelection)
{
    CSettings settings;
    ASSERT_TRUE(settings.Create());
    auto* tree = settings.Item<QTreeWidget>(CSettings::kTreeId);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // A fresh installation shows English, so the item texts are compared with the English texts.
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdU16String(), GetLangText(kLangEnglish, kPageAccountManagement));
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdU16String(), GetLangText(kLangEnglish, kMenuAbout));
    EXPECT_FALSE(settings.m_manage.Window()->isHidden());
    EXPECT_TRUE(settings.m_homeView.Window()->isHidden());
    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_TRUE(settings.m_manage.Window()->isHidden());
    EXPECT_FALSE(settings.m_homeView.Window()->isHidden());
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(settings.m_manage.Window()->isHidden());
    EXPECT_TRUE(settings.m_homeView.Window()->isHidden());
    EXPECT_EQ(settings.m_manage.Tabs()->GetItemCount(), 3);
    settings.DestroyWindow();
}

// The introduction picture as the program draws it, handed out again by a painter that counts.
QImage g_introduction;
// Counts calls to the counting painter; it is reset to 0 just before the window whose drawing is
// measured.
int g_introductionDraws = 0;

// Ignores the size asked for and hands back the picture captured from the program's own painter,
// counting each call.
QImage DrawCountedIntroduction(QSize)
{
    ++g_introductionDraws;
    return g_introduction;
}

TEST_F(PagesTest, TheIntroductionPictureIsDrawnOnlyWhenItsPageIsShown)
{
    using kestrum::images::ImageKind;
    {
        // A first window is built and closed so that the introduction page has registered its own
        // painter; the counting painter registered afterwards takes its place.
        CSettings first;  // its introduction page registers the picture
        ASSERT_TRUE(first.Create());
        first.DestroyWindow();
    }
    // Both the capture and the new registration happen only once per process; later runs of this
    // test reuse the captured picture.
    if (g_introduction.isNull()) {
        // The program's own drawing is captured before its painter is replaced, so the counting
        // painter gives out the same pixels.
        g_introduction = *kestrum::images::RenderImage(ImageKind::Bitmap, CHomeView::kPictureBitmap);
        kestrum::images::RegisterImage(ImageKind::Bitmap, CHomeView::kPictureBitmap, DrawCountedIntroduction);
    }
    g_introductionDraws = 0;
    CSettings settings;
    ASSERT_TRUE(settings.Create());
    // grab paints the visible widgets; the account page is current, so a count of 0 shows that the
    // hidden introduction page drew nothing.
    settings.Window()->grab();
    EXPECT_EQ(g_introductionDraws, 0);  // the account pages are shown; the picture is not
    auto* tree = settings.Item<QTreeWidget>(CSettings::kTreeId);
    tree->setCurrentItem(tree->topLevelItem(1));
    const QImage shown = settings.m_homeView.Window()->grab().toImage();
    EXPECT_EQ(g_introductionDraws, 1);
    // The gradient's dark top, not the empty static's button face.
    EXPECT_LT(QColor(shown.pixel(shown.width() / 2, 2)).lightness(), 100);
    settings.DestroyWindow();
}

TEST_F(PagesTest, LifetimeControlsShowAndSaveTheChoice)
{
    ConfigData start;
    // 60 is not among the list's choices, so the combo box starts on index 0 while the radio
    // button still shows that the password is remembered.
    start.cache.owner_timeCache = 60;  // not in the list
    start.cache.owner_cacheEnable = true;
    start.cache.requireLogin = true;
    ASSERT_TRUE(start.Save());
    CChangePW page;
    ASSERT_TRUE(page.Create());
    auto* list = page.Item<QComboBox>(CChangePW::kLifetimeId);
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(page.Item<QRadioButton>(CChangePW::kRememberId)->isChecked());
    EXPECT_TRUE(list->isEnabled());

    // The handler is called directly after the index changes; index 7, the last of 8, is saved as
    // -1 and also clears requireLogin.
    list->setCurrentIndex(7);
    page.OnLifetimeChanged();
    EXPECT_EQ(Stored().cache.owner_timeCache, -1);
    EXPECT_FALSE(Stored().cache.requireLogin);

    // Choosing always-ask disables the lifetime list but leaves its index at 7, and it saves
    // requireLogin on and the cache off.
    page.Item<QRadioButton>(CChangePW::kAlwaysAskId)->setChecked(true);
    page.OnAlwaysAskPassword();
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->currentIndex(), 7);
    EXPECT_TRUE(Stored().cache.requireLogin);
    EXPECT_FALSE(Stored().cache.owner_cacheEnable);
    page.DestroyWindow();
}

TEST_F(PagesTest, ALocalCheckFailureSendsNothingAndKeepsTheEntries)
{
    ConfigData start;
    start.restAPI.service_url = u"http://127.0.0.1:9/rssp/v1/";  // nothing may reach it
    ASSERT_TRUE(start.Save());
    CChangePW page;
    ASSERT_TRUE(page.Create());
    // The old password fails the page's own check, so one error box appears, no request is sent,
    // and the entries stay as typed until OnClear empties them.
    page.SetDlgItemText(CChangePW::kOldId, u"Short1!");
    page.SetDlgItemText(CChangePW::kNewId, u"Fresh@2025pw");
    page.SetDlgItemText(CChangePW::kConfirmId, u"Fresh@2025pw");
    page.OnSubmit();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, GetLangText(kLangEnglish, kCaptionError));
    EXPECT_EQ(page.GetDlgItemText(CChangePW::kOldId), u"Short1!");
    page.OnClear();
    EXPECT_EQ(page.GetDlgItemText(CChangePW::kNewId), u"");
    page.DestroyWindow();
}

TEST_F(PagesTest, ADueTokenIsRenewedBeforeThePasswordChange)
{
    kestrum::test::LocalService service;
    kestrum::test::ProtocolClient client(service);
    // A real sign-in against the local service supplies a refresh token that the page can use to
    // renew the session.
    const web::json::value reply = client.SignIn("an.nguyen", "Demo@2024pw");
    ASSERT_TRUE(reply.has_string_field("refreshToken"));
    ConfigData start = LocalServiceSettings(service);
    // An access token marked expired and a sign-in time of 2020 with a lifetime of 3600 seconds
    // make the token due, so the page must renew it before it changes the password.
    start.restAPI.accessToken = u"expired";
    start.restAPI.refreshToken = Utf8ToWide(reply.at("refreshToken").as_string());
    start.restAPI.loginedTime = u"20200101000000";
    start.restAPI.lifeTime = 3600;
    ASSERT_TRUE(start.Save());
    // Requests made while setting up are dropped, so only the page's own requests are counted: the
    // renewal login first, then the change.
    service.ClearRequests();

    CChangePW page;
    ASSERT_TRUE(page.Create());
    // What the three password fields hold while each box is up.
    std::vector<std::u16string> fieldsWhileAsked;
    boxes.AnswerAlways(IDOK);
    // Runs while each box is up and records the three fields joined together, so an empty string
    // means all three were already cleared when the box appeared.
    boxes.WhileShown([&](const MessageBoxRequest&) {
        fieldsWhileAsked.push_back(page.GetDlgItemText(CChangePW::kOldId) + page.GetDlgItemText(CChangePW::kNewId)
                                   + page.GetDlgItemText(CChangePW::kConfirmId));
    });
    page.SetDlgItemText(CChangePW::kOldId, u"Demo@2024pw");
    page.SetDlgItemText(CChangePW::kNewId, u"Fresh@2025pw");
    page.SetDlgItemText(CChangePW::kConfirmId, u"Fresh@2025pw");
    page.OnSubmit();
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/rssp/v1/auth/login");
    EXPECT_EQ(requests[1].path, "/rssp/v1/owner/changePassword");
    // The renewed access token replaced the expired one in the saved configuration.
    EXPECT_NE(Stored().restAPI.accessToken, u"expired");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().back().text, GetLangText(kLangEnglish, kTextPasswordChanged));
    // The passwords left the fields before the success was told.
    EXPECT_EQ(fieldsWhileAsked.back(), u"");
    EXPECT_EQ(page.GetDlgItemText(CChangePW::kOldId), u"");
    page.DestroyWindow();
}

TEST_F(PagesTest, TheEmailPageNeedsAStoredAddressAndBothCodes)
{
    CChangeEmail page;
    ASSERT_TRUE(page.Create());
    // A fresh installation stores no address, so the current field is empty and Submit starts
    // disabled.
    EXPECT_EQ(page.GetDlgItemText(CChangeEmail::kCurrentId), u"");
    EXPECT_FALSE(page.GetDlgItem(CChangeEmail::kSubmitId)->isEnabled());
    // With only the new-address code filled in, the confirm step reports a missing code and clears
    // only the empty field.
    page.SetDlgItemText(CChangeEmail::kOtpNewId, u"123456");
    page.OnConfirm();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, GetLangText(kLangEnglish, kErrorEnterCode));
    EXPECT_EQ(page.GetDlgItemText(CChangeEmail::kOtpNewId), u"123456");  // only the empty one is reset
    // An address without a full domain is rejected and its field is emptied.
    page.SetDlgItemText(CChangeEmail::kNewId, u"an@example");
    page.OnSubmit();
    EXPECT_EQ(boxes.Boxes().back().text, GetLangText(kLangEnglish, kErrorInvalidEmail));
    EXPECT_EQ(page.GetDlgItemText(CChangeEmail::kNewId), u"");
    page.DestroyWindow();
}

// A confirmed change shows the new address as the current one, and has saved it, by the time it is
// told; the new-address field, the address sent and the request's id stay as they were.
TEST_F(PagesTest, AChangedEmailAddressBecomesTheCurrentOneAndTheRequestStaysAsItWas)
{
    kestrum::test::LocalService service;
    kestrum::test::ProtocolClient client(service);
    const web::json::value reply = client.SignIn("an.nguyen", "Demo@2024pw");
    ASSERT_TRUE(reply.has_string_field("accessToken"));
    ConfigData start = LocalServiceSettings(service);
    start.restAPI.accessToken = Utf8ToWide(reply.at("accessToken").as_string());
    start.restAPI.owner_email = u"an.nguyen@example.com";
    ASSERT_TRUE(start.Save());
    boxes.AnswerAlways(IDOK);

    CChangeEmail page;
    ASSERT_TRUE(page.Create());
    page.SetDlgItemText(CChangeEmail::kNewId, u"an.moi@example.com");
    page.OnSubmit();
    std::string oldCode, newCode;
    // The local service records each one-time code with the address it went to; one code must go
    // to the old address and one to the new.
    for (const auto& code : service.OneTimeCodes()) {
        if (code.destination == "an.nguyen@example.com")
            oldCode = code.code;
        if (code.destination == "an.moi@example.com")
            newCode = code.code;
    }
    ASSERT_FALSE(oldCode.empty());
    ASSERT_FALSE(newCode.empty());
    // The request id is kept so the test can show that confirming does not replace it.
    const std::u16string requestId = page.m_requestId;
    ASSERT_FALSE(requestId.empty());
    page.SetDlgItemText(CChangeEmail::kOtpOldId, Utf8ToWide(oldCode));
    page.SetDlgItemText(CChangeEmail::kOtpNewId, Utf8ToWide(newCode));
    // These markers stay in place if the success box never appears, which makes the comparisons
    // below fail.
    std::u16string shownWhileTold = u"<not told>", storedWhileTold = u"<not told>";
    boxes.WhileShown([&](const MessageBoxRequest& box) {
        if (box.text == GetLangText(kLangEnglish, kTextEmailChanged)) {
            shownWhileTold = page.GetDlgItemText(CChangeEmail::kCurrentId);
            storedWhileTold = Stored().restAPI.owner_email;
        }
    });
    page.OnConfirm();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, GetLangText(kLangEnglish, kTextEmailChanged));
    EXPECT_EQ(shownWhileTold, u"an.moi@example.com");
    EXPECT_EQ(storedWhileTold, u"an.moi@example.com");
    EXPECT_EQ(page.GetDlgItemText(CChangeEmail::kCurrentId), u"an.moi@example.com");
    EXPECT_EQ(page.GetDlgItemText(CChangeEmail::kNewId), u"an.moi@example.com");
    EXPECT_EQ(page.m_newEmail, u"an.moi@example.com");
    EXPECT_EQ(page.m_requestId, requestId);
    EXPECT_EQ(Stored().restAPI.owner_email, u"an.moi@example.com");
    page.DestroyWindow();
}

// Makes the protected OK and Cancel handlers callable, and records plain messages instead of
// showing them, with whether a quit had already been posted at that moment.
class LanguagePage : public CAppearance {
public:
    using CAppearance::CAppearance;
    void Ok() { OnOK(); }
    void Cancel() { OnCancel(); }
    struct Plain {
        std::u16string text, caption;
        unsigned style;
        bool quitPosted;
    };
    std::vector<Plain> plain;

protected:
    void ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style) override
    {
        plain.push_back({text, caption, style, kestrum::ui::IsQuitPosted()});
    }
};

TEST_F(PagesTest, TheLanguageIsSavedAndTheProgramRestartedOnlyOnYes)
{
    int restarts = 0;
    bool quitPostedBeforeRestart = false;
    // The restart function records whether the quit was posted before it ran, counts its calls and
    // reports success.
    LanguagePage page([&] {
        quitPostedBeforeRestart = kestrum::ui::IsQuitPosted();
        return ++restarts > 0;
    });
    ASSERT_TRUE(page.Create());
    auto* list = page.Item<QComboBox>(CAppearance::kListId);
    EXPECT_EQ(list->currentIndex(), 0);
    list->setCurrentIndex(1);
    // Cancel puts back the saved choice, index 0.
    page.Cancel();
    EXPECT_EQ(list->currentIndex(), 0);

    list->setCurrentIndex(1);
    boxes.AnswerAlways(IDNO);
    // Answering No saves nothing, puts the list back and does not restart.
    page.Ok();
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Stored().langId, kLangEnglish);
    EXPECT_EQ(restarts, 0);

    list->setCurrentIndex(1);
    boxes.AnswerAlways(IDYES);
    // Answering Yes saves Vietnamese and restarts exactly once.
    page.Ok();
    EXPECT_EQ(Stored().langId, kLangVietnamese);
    EXPECT_EQ(restarts, 1);
    // The order of a relaunch: the quit first, then the new instance, which waits for this one.
    EXPECT_TRUE(quitPostedBeforeRestart);
    EXPECT_EQ(page.Window(), nullptr);    // the page went before the quit
    EXPECT_EQ(boxes.Boxes().size(), 2u);  // the two questions; no failure text
    EXPECT_TRUE(page.plain.empty());
}

TEST_F(PagesTest, AFailedRestartIsToldAfterTheQuitAndTheChoiceStaysSaved)
{
    // A restart that fails lets the test check the failure path.
    LanguagePage page([] { return false; });
    ASSERT_TRUE(page.Create());
    page.Item<QComboBox>(CAppearance::kListId)->setCurrentIndex(1);
    boxes.AnswerAlways(IDYES);
    page.Ok();
    // The failure is told through ShowPlainMessage, after the quit, with an exclamation icon; the
    // saved language stays Vietnamese.
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // only the question went through the program's own box
    ASSERT_EQ(page.plain.size(), 1u);
    EXPECT_EQ(page.plain[0].text, GetLangText(kLangEnglish, kErrorRestartFailed));
    EXPECT_EQ(page.plain[0].caption, GetLangText(kLangEnglish, kCaptionError));
    EXPECT_EQ(page.plain[0].style, unsigned(MB_ICONEXCLAMATION));
    EXPECT_TRUE(page.plain[0].quitPosted);
    EXPECT_EQ(Stored().langId, kLangVietnamese);
}

TEST(AboutTest, VersionLine)
{
    EXPECT_EQ(AboutVersionLine({2, 0, 21, 1210}), u"Quorrin-CA Cloud version 2.0.21.1210");
    EXPECT_EQ(AboutVersionLine({2, 0, 0, 0}), u"Quorrin-CA Cloud version 2.0");
    EXPECT_EQ(AboutVersionLine({0, 0, 0, 0}), u"Quorrin-CA Cloud version 1.0.0.0");
}

TEST_F(PagesTest, TheAboutBoxLinesHaveAnEighteenPixelCell)
{
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    // The version line and the notice line each need a normal-weight font whose line height is
    // between 15 and 18 pixels.
    for (int id : {CAboutDlg::kVersionId, CAboutDlg::kNoticeId}) {
        const QFont font = about.GetDlgItem(id)->font();
        const int cell = QFontMetrics(font).height();
        EXPECT_LE(cell, 18) << id;
        EXPECT_GE(cell, 15) << id;
        EXPECT_EQ(font.weight(), QFont::Normal) << id;
    }
    about.DestroyWindow();
}

// The window without its session check: no sign-in is stored here, and displays are the subject.
class WindowWithoutSessionCheck : public CKestrumManagerDlg {
protected:
    // Does nothing when the window is shown, so no session check runs.
    void OnShowWindow(bool) override {}
};

TEST_F(PagesTest, MainWindowCloseKeepsItRunningAndDashboardBringsItBack)
{
    WindowWithoutSessionCheck dialog;
    // Makes this dialog the main window, so the posted work and the quit are aimed at it.
    kestrum::ui::SetMainWnd(&dialog);
    int code = 0;
    bool checked = false;
    // The posted function runs inside DoModal's event loop; the final OnQuit answered with Yes
    // ends that loop with IDCANCEL.
    kestrum::ui::PostToGuiThread([&] {
        QWidget* window = dialog.Window();
        EXPECT_NE(dialog.m_timerId, 0u);
        dialog.OnDashboard();  // shown: nothing happens
        EXPECT_TRUE(window->isVisible());
        // The menu offers Dashboard only while the window is hidden into the tray.
        QMenu* menu = dialog.MenuBar()->actions().first()->menu();
        const auto dashboardOffered = [&] {
            // aboutToShow is emitted by hand so the menu updates its enabled state as it would
            // when opened.
            emit menu->aboutToShow();
            return kestrum::ui::FindMenuCommand(menu, CKestrumManagerDlg::kDashboardCommand)->isEnabled();
        };
        EXPECT_FALSE(dashboardOffered());
        CSystemTray::HideWindowToTray(window, /*trayUsable=*/true);
        EXPECT_TRUE(dashboardOffered());
        dialog.OnDashboard();
        EXPECT_FALSE(dashboardOffered());
        window->close();  // the close box
        // The close box leaves the program running: the window is either hidden or minimized, and
        // only when hidden is Dashboard used to bring it back.
        EXPECT_TRUE(!window->isVisible() || window->isMinimized());
        if (!window->isVisible()) {
            dialog.OnDashboard();
            EXPECT_TRUE(window->isVisible());
        }
        boxes.AnswerAlways(IDNO);
        const uintptr_t before = dialog.m_timerId;
        // Quit answered with No keeps the window and its timer.
        dialog.OnQuit();
        EXPECT_NE(dialog.m_timerId, 0u);
        (void)before;
        boxes.AnswerAlways(IDYES);
        dialog.OnQuit();
        checked = true;
    });
    code = dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);
    EXPECT_TRUE(checked);
    EXPECT_EQ(code, kestrum::ui::IDCANCEL);
    // Two boxes were recorded: the quit question asked twice.
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

}  // namespace
