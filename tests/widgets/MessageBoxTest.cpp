// The HTML message box offscreen: buttons, closing, results, sizes, threads, links.

#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/HtmlEscape.h"
#include "platform/ui/ResourceImages.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/opener/RecordingUrlOpener.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/CPPMessageBoxTemplate.h"
#include "widgets/HtmlSizes.h"
#include "widgets/MessageBoxGallery.h"
#include "widgets/PlainMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>

namespace {

// Fills only the caption, the text and the style; every other parameter keeps its default.
PPMessageBoxParams Params(unsigned style, std::u16string text = u"Message")
{
    PPMessageBoxParams p;
    p.lpszCaption = u"Caption";
    p.lpszText = std::move(text);
    p.dwStyle = style;
    return p;
}

// Keeps the box's button order, so a comparison checks both the set of ids and their order.
std::vector<int> Ids(const CPPMessageBoxTemplate& box)
{
    std::vector<int> ids;
    for (const auto& b : box.Buttons())
        ids.push_back(b.id);
    return ids;
}

// Returns nullptr when no button has the id. Callers that click the result rely on the style
// having produced that button.
QPushButton* ButtonOf(const CPPMessageBoxTemplate& box, int id)
{
    for (const auto& b : box.Buttons())
        if (b.id == id)
            return b.widget;
    return nullptr;
}

// Closes every box that is open, as nobody answered it.
void CloseOpenBoxes()
{
    // Ends each visible dialog's loop with IDCANCEL, as a cancel would. Hidden dialogs are left
    // alone.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box != nullptr && box->isVisible())
            box->done(IDCANCEL);
}

// A box left open by a step that failed before it answered it is closed, so that its run ends.
void CloseIfLeftOpen(QDialog* box)
{
    // Reports a failure only if the box is still visible after the steps, so a step that answered
    // the box adds nothing.
    if (box != nullptr && box->isVisible()) {
        ADD_FAILURE() << "the box was left open";
        box->done(IDCANCEL);
    }
}

// Runs the box modally while `steps` act on it from inside its loop.
int RunWith(CPPMessageBoxTemplate& box, std::function<void()> steps)
{
    // The box is the timer's context, so Qt drops the call if the box is destroyed first. The
    // steps run once exec() has started the box's loop.
    QTimer::singleShot(0, &box, [&box, steps = std::move(steps)] {
        steps();
        CloseIfLeftOpen(&box);
    });
    return box.exec();
}

// Acts on the box that opens next on this thread, from inside its loop.
void OnTheNextBox(std::function<void(QWidget& box)> act)
{
    // The call has no context object and runs on this thread's next event pass. That pass is
    // usually inside the loop of the box that ShowPPMessageBox has just opened.
    QTimer::singleShot(0, [act = std::move(act)] {
        QPointer<QWidget> box;
        // The box may not be the active modal widget when the timer fires, so this polls while
        // processing events until it is. The QPointer turns null if the box is deleted, and
        // CloseIfLeftOpen then does nothing.
        const bool opened = kestrum::test::EventuallyProcessingEvents([&] {
            box = QApplication::activeModalWidget();
            return box != nullptr;
        });
        if (!opened) {
            ADD_FAILURE() << "no box opened";
            return;
        }
        act(*box);
        CloseIfLeftOpen(qobject_cast<QDialog*>(box.data()));
    });
}

// Joins workers that each wait for a box they had the GUI thread show, serving the GUI thread
// until `done`. A box runs its own loop inside this one, so the limit of every wait is kept by a
// timer that runs in there too: once it has passed, every box still open is closed, the workers
// end, and joining them cannot hang.
void FinishWorkers(std::initializer_list<std::thread*> workers, const std::function<bool()>& done)
{
    // Every 50 ms the closer checks the shared deadline. Because it is a timer, it also fires
    // inside each box's nested loop, where the plain wait below cannot run.
    const kestrum::test::WaitDeadline deadline;
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (deadline.Passed()) {
            closed = true;
            CloseOpenBoxes();
        }
    });
    closer.start(50);
    // Serves GUI events, so that boxes requested by the workers can be shown and answered, until
    // done returns true.
    kestrum::test::EventuallyProcessingEvents(done);
    // Once their boxes have been closed, the workers end: a wait more for that.
    for (std::thread* worker : workers)
        kestrum::test::JoinWhenEnded(*worker, done, "a worker waiting for its box",
                                     kestrum::test::ProcessEventsBriefly);
    // closed is set only when the deadline forced the boxes shut, so a true value means nobody
    // answered them in time.
    EXPECT_FALSE(closed) << "the boxes of the workers were not answered";
}

// One style, the button ids it must produce in order, and whether the close box or Escape may
// close the box.
struct ButtonSetCase {
    unsigned style;
    std::vector<int> ids;
    bool closeAllowed;
};

class ButtonSetTest : public ::testing::TestWithParam<ButtonSetCase> {};

TEST_P(ButtonSetTest, StyleChoosesButtonsAndClosing)
{
    CPPMessageBoxTemplate box(Params(GetParam().style));
    EXPECT_EQ(Ids(box), GetParam().ids);
    EXPECT_EQ(box.CloseAllowed(), GetParam().closeAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ButtonSetTest,
    ::testing::Values(
        ButtonSetCase{MB_OK, {IDOK}, true}, ButtonSetCase{MB_OKCANCEL, {IDOK, IDCANCEL}, true},
        ButtonSetCase{MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, false},
        ButtonSetCase{MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, true}, ButtonSetCase{MB_YESNO, {IDYES, IDNO}, false},
        ButtonSetCase{MB_YESNO | PPMB_YESTOALL | PPMB_NOTOALL, {IDYES, IDYESTOALL, IDNO, IDNOTOALL}, false},
        ButtonSetCase{MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, true},
        ButtonSetCase{MB_CANCELTRYCONTINUE, {IDCANCEL, IDRETRY, IDCONTINUE}, true},
        ButtonSetCase{MB_CONTINUEABORT, {IDCONTINUE, IDABORT}, false},
        ButtonSetCase{MB_SKIPSKIPALLCANCEL, {IDSKIP, IDSKIPALL, IDCANCEL}, true},
        ButtonSetCase{MB_IGNOREIGNOREALLCANCEL, {IDIGNORE, IDIGNOREALL, IDCANCEL}, true}, ButtonSetCase{0xA, {}, false},
        ButtonSetCase{MB_OK | MB_HELP, {IDOK, IDHELP}, true}));

TEST(MessageBox, DefaultButtonBeyondTheCountIsTheFirst)
{
    // A Yes/No box has two buttons. DEFBUTTON2 picks No, and DEFBUTTON3 points past the count, so
    // the first button, Yes, is chosen.
    EXPECT_EQ(CPPMessageBoxTemplate(Params(MB_YESNO | MB_DEFBUTTON2)).DefaultButtonId(), IDNO);
    EXPECT_EQ(CPPMessageBoxTemplate(Params(MB_YESNO | MB_DEFBUTTON3)).DefaultButtonId(), IDYES);
    CPPMessageBoxTemplate box(Params(MB_YESNO | MB_DEFBUTTON2));
    EXPECT_TRUE(ButtonOf(box, IDNO)->isDefault());
}

TEST(MessageBox, CaptionMapWithEmptyTextFallsBackToEnglish)
{
    // An empty entry in the caption map counts as missing, so No keeps its English text.
    const std::map<unsigned, PPMsgBoxText> captions = {{IDYES, u"Có"}, {IDNO, u""}};
    PPMessageBoxParams p = Params(MB_YESNO);
    p.pLocalBtnText = &captions;
    CPPMessageBoxTemplate box(p);
    EXPECT_EQ(ButtonOf(box, IDYES)->text(), QStringLiteral("Có"));
    EXPECT_EQ(ButtonOf(box, IDNO)->text(), QStringLiteral("No"));
}

struct CloseCase {
    unsigned style;
    bool escape;  // else the close box
};

class ClosingTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTest, OkBoxCancelsAndYesNoBoxIgnores)
{
    CPPMessageBoxTemplate box(Params(GetParam().style));
    // A Yes/No box has no cancel answer, so Escape and the close box are ignored and the box stays
    // open; the steps then click No to end it. OK boxes close with IDCANCEL instead.
    const bool yesNo = (GetParam().style & MB_TYPEMASK) == MB_YESNO;
    bool stillOpen = false;
    const int result = RunWith(box, [&] {
        if (GetParam().escape)
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            box.close();
        stillOpen = box.isVisible();
        if (stillOpen)
            ButtonOf(box, IDNO)->click();
    });
    EXPECT_EQ(stillOpen, yesNo);
    EXPECT_EQ(result, yesNo ? IDNO : IDCANCEL);
    EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowCloseButtonHint), !yesNo);  // the close box is greyed
}

INSTANTIATE_TEST_SUITE_P(Closing, ClosingTest,
                         ::testing::Values(CloseCase{MB_OK | MB_ICONERROR, true}, CloseCase{MB_OK, false},
                                           CloseCase{MB_YESNO | MB_ICONQUESTION, true}, CloseCase{MB_YESNO, false}));

struct ClickCase {
    unsigned style;
    int button;
};

class ReturnCodeTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ReturnCodeTest, ReturnsThePressedButton)
{
    CPPMessageBoxTemplate box(Params(GetParam().style));
    // Each click must end the loop with the id of the button that was pressed.
    EXPECT_EQ(RunWith(box, [&] { QTest::mouseClick(ButtonOf(box, GetParam().button), Qt::LeftButton); }),
              GetParam().button);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReturnCodeTest,
                         ::testing::Values(ClickCase{MB_OK, IDOK}, ClickCase{MB_OKCANCEL, IDCANCEL},
                                           ClickCase{MB_YESNO, IDYES}, ClickCase{MB_YESNO, IDNO}));

TEST(MessageBox, EnterPressesTheDefaultButton)
{
    CPPMessageBoxTemplate box(Params(MB_YESNO | MB_DEFBUTTON2));
    // The default button already has the focus after construction, so Return on the focus widget
    // presses it.
    EXPECT_EQ(box.focusWidget(), ButtonOf(box, IDNO));
    EXPECT_EQ(RunWith(box, [&] { QTest::keyClick(box.focusWidget(), Qt::Key_Return); }), IDNO);
}

TEST(MessageBox, ButtonsShareTheLargestNeededSize)
{
    PPMessageBoxParams p = Params(MB_OK);
    const std::u16string longCaption = u"A rather long caption for one button";
    // Custom captions are split at CRLF and get ids from IDCUSTOM1 upward. A custom set does not
    // allow closing.
    p.lpszCustomButtons = u"Short\r\n" + longCaption;
    CPPMessageBoxTemplate box(p);
    ASSERT_EQ(Ids(box), (std::vector<int>{IDCUSTOM1, IDCUSTOM1 + 1}));
    EXPECT_FALSE(box.CloseAllowed());

    const QFontMetrics metrics(box.font());
    const QSize text = metrics.size(Qt::TextSingleLine, QString::fromStdU16String(longCaption));
    // The width is the text width scaled by 80/45, with 80 as the floor. The height is the text
    // height scaled by 23/13, with 23 as the floor. A 90x13 text gives 160x23.
    const QSize expected(std::max(80, MulDiv(text.width(), 80, 45)), std::max(23, MulDiv(text.height(), 23, 13)));
    EXPECT_EQ(box.ButtonSize(), expected);
    const QRect first = box.Buttons()[0].widget->geometry(), second = box.Buttons()[1].widget->geometry();
    EXPECT_EQ(first.size(), expected);
    EXPECT_EQ(second.size(), expected);
    // QRect::right() is left + width - 1, so this difference is the gap in pixels between the two
    // buttons.
    EXPECT_EQ(second.left() - first.right() - 1, CPPMessageBoxTemplate::kButtonGap);
    // The button row sits 11 pixels above the bottom edge.
    EXPECT_EQ(first.top(), box.height() - 11 - expected.height());
    // The row is centred.
    EXPECT_LE(std::abs(first.left() - (box.width() - 1 - second.right())), 1);
}

TEST(MessageBox, ButtonAreaGrowsWithSeparatorAndCheckBox)
{
    CPPMessageBoxTemplate plain(Params(MB_OK));
    PPMessageBoxParams separated = Params(MB_OK);
    separated.pControlBk.nSepType = PPMSGBOX_SEP_ETCHED;
    CPPMessageBoxTemplate withSeparator(separated);
    CPPMessageBoxTemplate withCheckBox(Params(MB_OK | PPMB_DONOTSHOWAGAIN));
    // An etched separator adds 11 pixels. The check box adds an 11-pixel gap plus its 13-pixel
    // height.
    EXPECT_EQ(withSeparator.height() - plain.height(), 11);
    EXPECT_EQ(withCheckBox.height() - plain.height(), 11 + 13);
    // The message area is its text's height plus 14 above and below; the button sits 11 above the bottom.
    const QRect button = plain.Buttons()[0].widget->geometry();
    EXPECT_EQ(button.bottom() + 1, plain.height() - 11);
    EXPECT_EQ(button.top(), plain.MessageRect().bottom() + 1 + 14);
    ASSERT_NE(withCheckBox.CheckBox(), nullptr);
    // The check box is 13x13 at x = 10, and its bottom sits 11 pixels above the button row.
    EXPECT_EQ(withCheckBox.CheckBox()->geometry(), QRect(10, withCheckBox.Buttons()[0].widget->y() - 11 - 13, 13, 13));
}

TEST(MessageBox, ShortCaptionsGetTheMinimumSize)
{
    CPPMessageBoxTemplate box(Params(MB_OK));
    EXPECT_GE(box.ButtonSize().width(), 80);
    // In this font the scaled width of "OK" stays under the floor, so the width comes out at
    // exactly 80.
    EXPECT_EQ(box.ButtonSize().width(), 80);
    EXPECT_GE(box.ButtonSize().height(), 23);
}

TEST(MessageBox, IconSitsInATableCellBesideTheText)
{
    CPPMessageBoxTemplate box(Params(MB_OK | MB_ICONINFORMATION | MB_RIGHT, u"Saved"));
    // An icon flag puts the icon in a 32-wide cell before the text cell. MB_RIGHT wraps the text
    // in a right tag, which the drawer turns into right alignment.
    EXPECT_EQ(box.MessageHtml(), u"<table cellpadding=5><tr><td width=32><icon idres=32516></td>"
                                 u"<td><right>Saved</right></td></tr></table>");
    const auto& lines = box.MessageDrawer().GetLines();
    ASSERT_EQ(lines.size(), 2u);  // the icon's line and the text's line
    EXPECT_EQ(lines[1].nHorzAlign, ALIGN_RIGHT);
    CPPMessageBoxTemplate plain(Params(MB_OK, u"Saved"));
    // With no icon and no alignment flag, the HTML is the bare text.
    EXPECT_EQ(plain.MessageHtml(), u"Saved");
}

// A line wider than the screen wraps at the screen's width; the box stays on the screen.
TEST(MessageBox, ALineWiderThanTheScreenWrapsWithinIt)
{
    std::u16string text;
    // 120 copies of "word " make 600 characters on one line, far wider than any screen.
    for (int i = 0; i < 120; ++i)
        text += u"word ";
    CPPMessageBoxTemplate box(Params(MB_OK | MB_ICONERROR, text));
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LE(box.width(), screenWidth);
    EXPECT_GT(box.width(), screenWidth * 3 / 4);  // wrapped at the screen, not narrower
    EXPECT_GT(box.MessageDrawer().GetLines().size(), 4u);
}

TEST(MessageBox, EmptyCaptionTakesTheOwnersTitleElseError)
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner title"));
    std::vector<QString> titles;
    auto readTitleAndClose = [&] {
        OnTheNextBox([&](QWidget& box) {
            titles.push_back(box.windowTitle());
            QTest::keyClick(&box, Qt::Key_Escape);
        });
    };
    PPMessageBoxParams p = Params(MB_OK | PPMB_NOSOUND);
    // A default-constructed caption and an empty one are both treated as absent. With an owner,
    // the owner's title is used; without one, the title is "Error".
    p.lpszCaption = PPMsgBoxText();
    p.hParentWnd = &owner;
    readTitleAndClose();
    // Escape on an OK box answers IDCANCEL.
    EXPECT_EQ(ShowPPMessageBox(&p), IDCANCEL);
    p.hParentWnd = nullptr;
    p.lpszCaption = u"";
    readTitleAndClose();
    ShowPPMessageBox(&p);
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Owner title"), QStringLiteral("Error")}));
}

QImage IconPicture(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

TEST(MessageBox, CaptionCarriesTheProgramIconWhateverTheStyleAndOwner)
{
    // The program icon that every box's title bar must carry. It must hold even for the owner
    // below, which has its own red icon.
    const QImage program = IconPicture(kestrum::ui::LoadIconResource(128));
    ASSERT_FALSE(program.isNull());
    QWidget owner;
    QPixmap other(32, 32);
    other.fill(Qt::red);
    owner.setWindowIcon(QIcon(other));
    for (unsigned style : {unsigned(MB_OK), unsigned(MB_OK | MB_ICONERROR), unsigned(MB_YESNO | MB_ICONQUESTION),
                           unsigned(MB_OKCANCEL | MB_ICONEXCLAMATION), unsigned(MB_OK | MB_ICONINFORMATION),
                           unsigned(MB_OK | MB_TOPMOST)}) {
        for (QWidget* parent : {static_cast<QWidget*>(nullptr), &owner}) {
            PPMessageBoxParams p = Params(style);
            p.hParentWnd = parent;
            CPPMessageBoxTemplate box(p);
            EXPECT_EQ(IconPicture(box.windowIcon()), program)
                << "style " << style << (parent ? " with" : " without") << " owner";
        }
    }
}

TEST(MessageBox, PlainBoxWithoutOwnerCarriesTheProgramIcon)
{
    const auto box = MakePlainMessageBox(u"Cannot restart", u"Error", MB_ICONEXCLAMATION);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Cannot restart"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    // MB_ICONEXCLAMATION is shown as the QMessageBox warning icon.
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(IconPicture(box->windowIcon()), IconPicture(kestrum::ui::LoadIconResource(128)));
}

TEST(MessageBox, TimeoutPressesTheDefaultButton)
{
    PPMessageBoxParams p = Params(MB_YESNO | MB_DEFBUTTON2);
    // With a one-second timeout, the default button's caption shows the countdown. exec() returns
    // that button's id once the time runs out, with no input.
    p.nTimeoutSeconds = 1;
    CPPMessageBoxTemplate box(p);
    EXPECT_EQ(ButtonOf(box, IDNO)->text(), QStringLiteral("No = 1"));
    EXPECT_EQ(box.exec(), IDNO);
}

TEST(MessageBox, DisableTimeKeepsTheButtonsOffAndTheBoxOpen)
{
    PPMessageBoxParams p = Params(MB_OKCANCEL | MB_DEFBUTTON2);
    // While the countdown runs, the title shows the remaining seconds, every button is disabled
    // and closing is refused.
    p.nDisabledSeconds = 5;
    p.bDisableAsCountdown = 1;
    CPPMessageBoxTemplate box(p);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption (5 seconds remaining)"));
    EXPECT_FALSE(ButtonOf(box, IDOK)->isEnabled());
    EXPECT_FALSE(ButtonOf(box, IDCANCEL)->isEnabled());
    EXPECT_FALSE(box.CloseAllowed());
}

TEST(MessageBox, FooterOpensUnderTheMoreButton)
{
    PPMessageBoxParams p = Params(MB_OK);
    // More info adds an IDMORE button that toggles the footer. The second click must restore
    // exactly the collapsed height.
    p.lpszMoreInfo = u"Details<br>more details";
    CPPMessageBoxTemplate box(p);
    const int collapsed = box.height();
    QPushButton* more = ButtonOf(box, IDMORE);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("More >>"));
    more->click();
    EXPECT_TRUE(box.FooterExpanded());
    EXPECT_GT(box.height(), collapsed);
    EXPECT_EQ(more->text(), QStringLiteral("<< More"));
    more->click();
    EXPECT_EQ(box.height(), collapsed);
}

TEST(MessageBox, DoNotShowAgainIsStoredAndAnswersNextTime)
{
    // Test mode sends QStandardPaths to test locations, so the stored choice stays out of the
    // user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    PPMessageBoxParams p = Params(MB_YESNO | PPMB_DONOTSHOWAGAIN | PPMB_NOSOUND);
    p.lpszModuleName = u"KESTRUMTEST";
    // Using the process id as the message id gives each run a fresh id, so an answer stored by an
    // earlier run cannot answer this one.
    p.dwMsgId = static_cast<unsigned>(QCoreApplication::applicationPid());
    int shown = 0;
    OnTheNextBox([&](QWidget& opened) {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(&opened);
        ASSERT_NE(box, nullptr);
        ++shown;
        box->CheckBox()->setChecked(true);
        ButtonOf(*box, IDNO)->click();
    });
    // The result combines the pressed button's id with the flag saying the box was checked.
    EXPECT_EQ(ShowPPMessageBox(&p), IDNO | static_cast<int>(PPMB_DONOTSHOWAGAIN_CHECKED));
    EXPECT_EQ(ShowPPMessageBox(&p), IDNO | static_cast<int>(PPMB_DONOTSHOWAGAIN_CHECKED));  // not shown again
    EXPECT_EQ(shown, 1);
    // Removes the file that holds the stored answer, so later runs start without it.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/"
                  + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "/PPMessageBox.ini");
    QStandardPaths::setTestModeEnabled(false);
}

// Escaped service text: markup shows as text and no link exists to click.
TEST(MessageBox, EscapedServiceTextOpensNothing)
{
    const std::u16string service = u"Refused <a href=\"https://evil.example/\">renew here</a> <b>now</b>";
    // Escaping turns the anchor into plain text, so the drawer records no link area and clicks
    // reach no opener.
    CPPMessageBoxTemplate box(Params(MB_OK | MB_ICONERROR, EscapeHtmlText(service)));
    std::vector<std::u16string> opened;
    box.SetUrlOpener([&](const std::u16string& url) {
        opened.push_back(url);
        return true;
    });
    box.show();
    box.grab();  // paints, which records the link areas
    EXPECT_TRUE(box.MessageDrawer().GetLinkAreas().empty());
    const QRect area = box.MessageRect();
    // Clicks every 8 pixels across a row near the top of the message area, where the escaped
    // anchor text is drawn.
    for (int x = area.left(); x < area.right(); x += 8)
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(x, area.top() + 12));
    EXPECT_TRUE(opened.empty());
    box.hide();
}

TEST(MessageBox, LinkInTheMessageOpensThroughTheOpener)
{
    CPPMessageBoxTemplate box(Params(MB_OK, u"See <a href=\"https://example.com/help\">help</a>."));
    std::vector<std::u16string> opened;
    box.SetUrlOpener([&](const std::u16string& url) {
        opened.push_back(url);
        return true;
    });
    box.show();
    box.grab();
    const auto& areas = box.MessageDrawer().GetLinkAreas();
    ASSERT_EQ(areas.size(), 1u);
    // The centre of the only link's rectangle. Hovering it marks link 1 as hovered and shows the
    // pointing-hand cursor.
    const QPoint inside((areas[0].rect.left + areas[0].rect.right) / 2, (areas[0].rect.top + areas[0].rect.bottom) / 2);
    QTest::mouseMove(&box, inside);
    EXPECT_EQ(box.MessageDrawer().GetHoveredLink(), 1);
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://example.com/help"}));
    box.hide();
}

// Without an opener of its own, a box opens a link through the program's one desktop opener.
TEST(MessageBox, LinkReachesTheDesktopOpener)
{
    const TempFolder folder;
    // The recording opener stands in as the desktop opener for this test. WaitForOpened waits for
    // its record of the call.
    const RecordingUrlOpener opener(folder.path());
    CPPMessageBoxTemplate box(Params(MB_OK, u"See <a href=\"https://example.com/help\">help</a>."));
    box.show();
    box.grab();
    const auto& areas = box.MessageDrawer().GetLinkAreas();
    ASSERT_EQ(areas.size(), 1u);
    const QPoint inside((areas[0].rect.left + areas[0].rect.right) / 2, (areas[0].rect.top + areas[0].rect.bottom) / 2);
    QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
    EXPECT_EQ(opener.WaitForOpened(), "1|https://example.com/help");
    box.hide();
}

TestInstallation::Options LanguageFixture()
{
    TestInstallation::Options o;
    // Sources for the English and Vietnamese texts of the Yes, No and OK buttons.
    o.englishSource = "36=Yes\n50=No\n84=OK\n";
    o.vietnameseSource = "36=Có\n50=Không\n84=Đồng ý\n";
    return o;
}

class AppMessageBoxOnScreen : public ::testing::Test {
protected:
    // SetUp makes AppMessageBox show this HTML box. TearDown installs an empty presenter again, so
    // later tests are unaffected.
    void SetUp() override { InstallCPPMessageBoxPresenter(); }
    void TearDown() override { InstallMessageBoxPresenter({}); }

    TestInstallation installation{LanguageFixture()};
};

TEST_F(AppMessageBoxOnScreen, WorkerWaitsWhileTheBoxRunsOnTheGuiThread)
{
    ConfigData config;
    // AppMessageBox reads the saved language, and the poll below expects the fixture's Vietnamese
    // texts.
    config.langId = 1066;
    ASSERT_TRUE(config.Save());

    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    bool seen = false;
    // The box runs its own loop on this thread; a timer inside that loop looks at it and answers.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen = true;
        // The box was requested by the worker but must live on the GUI thread. done is still
        // false, which shows the worker is blocked waiting for the answer.
        EXPECT_EQ(box->thread(), QCoreApplication::instance()->thread());
        EXPECT_FALSE(done.load());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Xác nhận"));
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(ButtonOf(*box, IDYES)->text(), QStringLiteral("Có"));
        EXPECT_EQ(ButtonOf(*box, IDNO)->text(), QStringLiteral("Không"));  // the text of kButtonCancel
        ButtonOf(*box, IDNO)->click();
    });
    poll.start();
    std::thread worker([&] {
        // AppMessageBox blocks the worker until the box opened on the GUI thread is answered.
        result = AppMessageBox(u"Đăng xuất?", u"Xác nhận", MB_YESNO | MB_ICONQUESTION);
        done = true;
    });
    FinishWorkers({&worker}, [&] { return done.load(); });
    EXPECT_TRUE(seen);
    EXPECT_EQ(result.load(), IDNO);
}

TEST_F(AppMessageBoxOnScreen, BoxesFromSeveralWorkersAreOpenAtOnce)
{
    std::atomic<int> first{0}, second{0};
    std::atomic<int> finished{0};
    auto openBoxes = [] {
        // Lists the visible message boxes among the top-level widgets.
        std::vector<CPPMessageBoxTemplate*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<CPPMessageBoxTemplate*>(w); box && box->isVisible())
                boxes.push_back(box);
        return boxes;
    };
    bool bothSeen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto boxes = openBoxes();
        // Answers start only after both boxes have been seen open together, which shows that one
        // worker's box does not wait for the other's.
        if (boxes.size() == 2)
            bothSeen = true;
        if (!bothSeen || boxes.empty())
            return;
        // The box opened last sits on top; answer it first.
        auto* top = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (top)
            ButtonOf(*top, top->windowTitle() == QStringLiteral("one") ? IDYES : IDNO)->click();
    });
    poll.start();
    std::thread one([&] {
        first = AppMessageBox(u"First", u"one", MB_YESNO);
        ++finished;
    });
    std::thread two([&] {
        second = AppMessageBox(u"Second", u"two", MB_YESNO);
        ++finished;
    });
    FinishWorkers({&one, &two}, [&] { return finished == 2; });
    EXPECT_TRUE(bothSeen);
    EXPECT_EQ(first.load(), IDYES);
    EXPECT_EQ(second.load(), IDNO);
}

TEST_F(AppMessageBoxOnScreen, LongTextIsBrokenOnceAfterIndexSeventy)
{
    std::u16string text(100, u'a');
    // The text is 100 characters with spaces at 65, 72 and 90. The single break comes at the first
    // space after index 70, which is 72; the space at 90 does not break again.
    text[65] = text[72] = text[90] = u' ';
    OnTheNextBox([text](QWidget& opened) {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(&opened);
        ASSERT_NE(box, nullptr);
        // The text cell holds two lines: the break came after the space at index 72 only.
        EXPECT_NE(box->MessageHtml().find(text.substr(0, 73) + u"<br>" + text.substr(73)), std::u16string::npos);
        // One line holds the icon and two lines hold the text.
        EXPECT_EQ(box->MessageDrawer().GetLines().size(), 1u + 2u);
        EXPECT_EQ(ButtonOf(*box, IDOK)->text(), QStringLiteral("OK"));
        ButtonOf(*box, IDOK)->click();
    });
    EXPECT_EQ(AppMessageBox(text, u"Lỗi", MB_OK | MB_ICONERROR), IDOK);
}

}  // namespace

namespace {

TEST(MessageBoxGallery, RendersEveryPicture)
{
    const auto names = MessageBoxGalleryNames();
    ASSERT_EQ(names.size(), 7u);
    for (const auto& name : names) {
        const QImage image = RenderMessageBoxGalleryPicture(
            name, [](std::u16string_view key) { return u"Text of " + std::u16string(key); });
        EXPECT_FALSE(image.isNull()) << name;
        // Each picture is at least as wide as one minimum-width button plus an 11-pixel margin on
        // each side.
        EXPECT_GE(image.width(), 80 + 2 * 11) << name;
    }
    // An unknown picture name gives a null image.
    EXPECT_TRUE(RenderMessageBoxGalleryPicture("no_such_box", [](std::u16string_view) { return u""; }).isNull());
}

}  // namespace
