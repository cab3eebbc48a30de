// Links, tooltip buttons, bitmap pictures and the Escape filters.
#include "platform/ui/Dialog.h"
#include "resources/images/ImageRegistry.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/BitmapPicture.h"
#include "widgets/IgnoreEscapeKey.h"
#include "widgets/MyHyperLink.h"
#include "widgets/ToolTipButton.h"

#include <QDialog>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kestrum::ui::Msg;
using kestrum::ui::MsgKind;

// Must match the control id in template 9301 that SetUpTestSuite registers.
constexpr int kLink = 1008;

class LinkOwner : public kestrum::ui::CDialog {
public:
    // The factory makes the template's "link" control a CMyHyperLink, which the static_cast in
    // Link() relies on. The handler records wParam, lParam and the mouse grabber at the moment the
    // link reports its click.
    LinkOwner() : CDialog(9301)
    {
        SetControlFactory(kLink, CMyHyperLink::Create);
        MapMessage(WM_HYPERLINK_CLICKED, [this](intptr_t w, intptr_t l) -> intptr_t {
            clickedId = static_cast<int>(w);
            clickedLParam = static_cast<int>(l);
            grabberWhenClicked = QWidget::mouseGrabber();
            return 0;
        });
    }
    CMyHyperLink* Link() const { return static_cast<CMyHyperLink*>(GetDlgItem(kLink)); }
    int clickedId = 0;
    // Starts at -1 so that a recorded 0 shows the message arrived. clickedId starts at 0, which
    // means no click has been told.
    int clickedLParam = -1;
    QWidget* grabberWhenClicked = nullptr;
};

class HyperLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registered once for the whole suite. Each test's fixture then creates its own LinkOwner
        // from this template.
        kestrum::ui::RegisterDialogTemplate(*kestrum::ui::ParseDialogTemplate(R"({"id": 9301,
        "size": [200, 60], "style": ["popup", "caption"], "controls": [
        {"id": 1008, "kind": "link", "rect": [10, 10, 120, 10], "text": "Quên mật khẩu?"}]})"));
    }
    void SetUp() override
    {
        // Create, not DoModal, so the window is modeless and the test drives it directly. It is
        // shown and the test waits until it is exposed, so that synthetic mouse events reach it.
        ASSERT_TRUE(m_owner.Create());
        m_owner.Window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_owner.Window(), kestrum::test::kWaitLimitMilliseconds));
    }
    LinkOwner m_owner;
};

TEST_F(HyperLinkTest, ClickTellsTheParentAndTurnsTheLinkVisited)
{
    CMyHyperLink* link = m_owner.Link();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->CurrentColour(), QColor(0, 0, 255));
    // Notification is turned on before the click. The click then reports the link's id as wParam
    // and 0 as lParam, and switches the link to its visited colour.
    link->SetNotify(true);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_owner.clickedId, kLink);
    EXPECT_EQ(m_owner.clickedLParam, 0);
    EXPECT_TRUE(link->IsVisited());
    EXPECT_EQ(link->CurrentColour(), QColor(5, 34, 143));
}

// What a click opens (a modal box, which blocks the link) gets the mouse: the link, which holds
// it while the mouse is over it, has let it go before it tells of the click.
TEST_F(HyperLinkTest, TheMouseIsFreeWhenTheClickIsTold)
{
    CMyHyperLink* link = m_owner.Link();
    link->SetNotify(true);
    // Moving over the link makes it grab the mouse, as asserted. The handler's record then shows
    // the grab had already been released when the click was told.
    QTest::mouseMove(link, QPoint(5, 5));
    ASSERT_EQ(QWidget::mouseGrabber(), link);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_owner.clickedId, kLink);
    EXPECT_EQ(m_owner.grabberWhenClicked, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    QTest::mouseMove(link, QPoint(6, 5));  // still over it: red again
    EXPECT_TRUE(link->IsHovering());
    // Leaving the link after the click leaves no grabber, so the release during the click did not
    // leave a grab behind.
    QTest::mouseMove(link, QPoint(link->width() + 20, 5));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(HyperLinkTest, RedUnderTheMouseAndBlueAgainWhenItLeaves)
{
    CMyHyperLink* link = m_owner.Link();
    QTest::mouseMove(link, QPoint(5, 5));
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->CurrentColour(), QColor(255, 0, 0));
    QTest::mouseMove(link, QPoint(link->width() + 20, 5));
    EXPECT_FALSE(link->IsHovering());
    EXPECT_EQ(link->CurrentColour(), QColor(0, 0, 255));
    EXPECT_EQ(m_owner.clickedId, 0);  // moving is not clicking
}

TEST(ToolTipButtonTest, TextIsSetAndTurnedOnOrOff)
{
    CToolTipButton button;
    // A null text pointer leaves the tooltip empty. Passing false removes the text shown and turns
    // the tooltip off.
    button.SetToolTipText(nullptr, true);
    EXPECT_TRUE(button.toolTip().isEmpty());
    const QString text = QString::fromUtf8("Đăng xuất");
    button.SetToolTipText(&text, true);
    EXPECT_EQ(button.toolTip(), text);
    button.SetToolTipText(&text, false);
    EXPECT_TRUE(button.toolTip().isEmpty());
    EXPECT_FALSE(button.ToolTipActive());
}

TEST(ToolTipButtonTest, OwnerDrawnButtonShowsTheFrameOfItsState)
{
    // Four 10 x 10 frames in four colours.
    QPixmap strip(40, 10);
    // The strip's frames, left to right, are red, green, blue and gray. These are read back as the
    // normal, pressed, hovered and disabled frames.
    strip.fill(Qt::black);
    {
        QPainter p(&strip);
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        for (int i = 0; i < 4; ++i)
            p.fillRect(i * 10, 0, 10, 10, colours[i]);
    }
    CToolTipRessourceButton button;
    button.resize(10, 10);
    button.SetStrip(strip);
    button.SetOwnerDraw(true);
    // Renders the button afresh on each call and samples the centre of the 10 x 10 frame.
    auto pixel = [&] { return QColor(button.grab().toImage().pixel(5, 5)); };
    EXPECT_EQ(button.CurrentFrame(), CToolTipRessourceButton::Normal);
    EXPECT_EQ(pixel(), QColor(Qt::red));
    button.setDown(true);
    EXPECT_EQ(pixel(), QColor(Qt::green));
    button.setDown(false);
    // Enter and leave events are sent directly rather than by moving the mouse, so the button
    // never needs to be shown.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(pixel(), QColor(Qt::blue));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovering());
    button.setEnabled(false);
    EXPECT_EQ(pixel(), QColor(Qt::gray));
}

TEST(BitmapPictureTest, MissingBitmapKeepsThePreviousPictureButRemembersTheId)
{
    CBitmapPicture picture;
    picture.resize(48, 48);
    EXPECT_FALSE(picture.HasBitmap());
    // Before any bitmap is set, the widget paints the palette's button face.
    const QColor face = picture.palette().color(QPalette::Button);
    EXPECT_EQ(QColor(picture.grab().toImage().pixel(20, 20)), face);
    ASSERT_TRUE(picture.SetBitmap(1004));
    EXPECT_EQ(picture.BitmapSize(), QSize(24, 24));
    const QImage before = picture.grab().toImage();
    // The failed call returns false and still stores the new id. Yet HasBitmap stays true and the
    // grab is unchanged, because the previous picture is kept.
    EXPECT_FALSE(picture.SetBitmap(424242));
    EXPECT_EQ(picture.BitmapId(), 424242);
    EXPECT_TRUE(picture.HasBitmap());
    EXPECT_EQ(picture.grab().toImage(), before);
    // Setting by name stores the name and resets the numeric id to -1.
    EXPECT_FALSE(picture.SetBitmap(QStringLiteral("IDB_NONE")));
    EXPECT_EQ(picture.BitmapId(), -1);
    EXPECT_EQ(picture.BitmapName(), "IDB_NONE");
}

TEST(BitmapPictureTest, BitmapIsStretchedOverTheWholeArea)
{
    CBitmapPicture picture;
    picture.resize(96, 96);
    ASSERT_TRUE(picture.SetBitmap(1004));
    const QImage shown = picture.grab().toImage();
    // The logout picture's button-face border reaches the far corners of the larger area.
    EXPECT_EQ(QColor(shown.pixel(94, 94)), QColor(0xf0, 0xf0, 0xf0));
    // The centre of the stretched picture differs from the border colour.
    EXPECT_NE(QColor(shown.pixel(48, 48)), QColor(0xf0, 0xf0, 0xf0));
}

// A bitmap id that no picture of the program has; each drawing of it is counted.
constexpr int kCountedBitmap = 9902;
int g_bitmapDraws = 0;

// The requested size is ignored and 10 x 10 is always returned, so BitmapSize shows the size of
// the image actually drawn.
QImage DrawCountedBitmap(QSize)
{
    ++g_bitmapDraws;
    QImage image(QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGreen);
    return image;
}

TEST(BitmapPictureTest, ThePictureIsDrawnOnceWhenFirstShownOrMeasured)
{
    // Static, so the registration happens once even if the test body runs again.
    static const bool registered =
        kestrum::images::RegisterImage(kestrum::images::ImageKind::Bitmap, kCountedBitmap, DrawCountedBitmap);
    ASSERT_TRUE(registered);
    g_bitmapDraws = 0;
    QWidget page;
    // The page owns the picture and deletes it; the page itself is never shown.
    auto* picture = new CBitmapPicture(&page);
    picture->resize(40, 40);
    ASSERT_TRUE(picture->SetBitmap(kCountedBitmap));
    EXPECT_TRUE(picture->HasBitmap());
    EXPECT_EQ(g_bitmapDraws, 0);  // a page never shown never draws it
    EXPECT_EQ(QColor(picture->grab().toImage().pixel(20, 20)), QColor(Qt::darkGreen));
    EXPECT_EQ(picture->BitmapSize(), QSize(10, 10));
    // A second grab does not draw again: the count stays at 1.
    picture->grab();
    EXPECT_EQ(g_bitmapDraws, 1);

    CBitmapPicture measured;
    ASSERT_TRUE(measured.SetBitmap(kCountedBitmap));
    // A picture that is never shown, only measured, draws its bitmap once for BitmapSize, bringing
    // the count to 2.
    EXPECT_EQ(measured.BitmapSize(), QSize(10, 10));
    EXPECT_EQ(g_bitmapDraws, 2);
}

TEST(IgnoreEscapeKeyTest, OnlyAKeyDownOfEscapeIsSwallowed)
{
    struct Case {
        MsgKind kind;
        int key;
        bool swallowed;
    };
    const Case cases[] = {
        {MsgKind::KeyDown, Qt::Key_Escape, true},  {MsgKind::KeyUp, Qt::Key_Escape, false},
        {MsgKind::KeyDown, Qt::Key_Return, false}, {MsgKind::KeyDown, Qt::Key_A, false},
        {MsgKind::LButtonDown, 0, false},
    };
    for (const Case& c : cases) {
        Msg msg;
        msg.kind = c.kind;
        msg.key = c.key;
        // Both filters must agree on every case: only an Escape key-down is swallowed.
        EXPECT_EQ(IgnoreEscapeKey(msg), c.swallowed);
        EXPECT_EQ(IgnoreEscapeKeyOnPage(msg), c.swallowed);
    }
}

TEST(IgnoreEscapeKeyTest, DialogUsingTheFilterIgnoresEscapeOnly)
{
    class Swallowing : public kestrum::ui::CDialog {
    public:
        Swallowing() : CDialog(1081) {}
        bool PreTranslateMessage(const Msg& msg) override { return IgnoreEscapeKey(msg); }
    } dialog;
    int result = 0;
    // The zero-delay timer fires once DoModal's loop runs. Escape is then swallowed, the 2 key
    // passes, and Return ends the run with IDOK.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(dialog.GetDlgItem(1083), Qt::Key_Escape);
        QTest::keyClick(dialog.GetDlgItem(1083), Qt::Key_2);
        QTest::keyClick(dialog.GetDlgItem(1083), Qt::Key_Return);  // Enter still presses OK
    });
    result = dialog.DoModal();
    EXPECT_EQ(result, kestrum::ui::IDOK);
}

}  // namespace
