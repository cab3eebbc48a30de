// The settings tab control: Escape swallowed, button releases turned into messages to the
// parent, the arrow keys among registered controls, the themed background.
#include "widgets/MyTabCtrl.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiThread.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kestrum::ui::CDialog;

// Same id as the single control in template 9201; GetDlgItem finds the tab control by it, and a
// release on the tab strip posts it as the message's wParam.
constexpr int kTabControl = 2021;

// Dialog built from template 9201 whose tab control is made as a CMyTabCtrl, and which appends the
// wParam of each WM_TAB_BUTTON_CLICKED it receives to `clicked`, in order of arrival.
class SettingsLike : public CDialog {
public:
    SettingsLike() : CDialog(9201)
    {
        // Set in the constructor, so it is already in place when Create in SetUp builds the
        // controls from the template.
        SetControlFactory(kTabControl, [](const kestrum::ui::ControlTemplate&, QWidget* parent) -> QWidget* {
            return new CMyTabCtrl({}, parent);
        });
        MapMessage(WM_TAB_BUTTON_CLICKED, [this](intptr_t w, intptr_t) -> intptr_t {
            clicked.push_back(static_cast<int>(w));
            return 0;
        });
    }
    // The cast relies on the factory above having made control 2021; it returns a usable pointer
    // only after Create.
    CMyTabCtrl* Tabs() const { return static_cast<CMyTabCtrl*>(GetDlgItem(kTabControl)); }
    std::vector<int> clicked;

protected:
    bool OnInitDialog() override
    {
        Tabs()->Init();
        Tabs()->InsertItem(0, "Cài đặt");
        return true;
    }
};

class MyTabCtrlTest : public ::testing::Test {
protected:
    // Registered once for the suite: a 250x150 popup holding one tab control, id 2021, at (5, 5,
    // 240, 140).
    static void SetUpTestSuite()
    {
        kestrum::ui::RegisterDialogTemplate(*kestrum::ui::ParseDialogTemplate(R"({"id": 9201,
        "size": [250, 150], "style": ["popup", "caption", "sysmenu"], "controls": [
        {"id": 2021, "kind": "tab", "rect": [5, 5, 240, 140], "style": ["tabstop"]}]})"));
    }
    // Each test starts with the dialog shown and exposed, plus a push button with ctrlId 2030
    // registered on tab 0 with the last argument true. That argument makes the control take part
    // in arrow-key moves; the up/down test shows a control added with false being skipped.
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create());
        m_dialog.Window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.Window(), kestrum::test::kWaitLimitMilliseconds));
        m_button = new QPushButton("Kiểm tra");
        m_button->setProperty("ctrlId", 2030);
        m_button->setGeometry(20, 60, 80, 24);
        m_dialog.Tabs()->AddTabControl(m_button, 0, true);
    }
    // Runs the event loop for 30 ms so that posted messages reach the dialog's handler before the
    // checks.
    void Settle() { kestrum::test::ProcessEventsFor(30); }

    SettingsLike m_dialog;
    QPushButton* m_button = nullptr;
};

TEST_F(MyTabCtrlTest, EscapeInsideTheControlDoesNotCloseTheDialog)
{
    bool ended = false;
    m_dialog.MapCommand(kestrum::ui::IDCANCEL, [&] { ended = true; });
    QTest::keyClick(m_button, Qt::Key_Escape);
    QTest::keyClick(m_dialog.Tabs(), Qt::Key_Escape);
    EXPECT_FALSE(ended);
    // Outside the control the dialog's default still applies.
    QTest::keyClick(m_dialog.Window(), Qt::Key_Escape);
    EXPECT_TRUE(ended);
}

TEST_F(MyTabCtrlTest, ReleaseOnTheStripPostsTheControlsId)
{
    QTabBar* strip = m_dialog.Tabs()->TabBar();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    // Checked before Settle: the id arrives only once the event loop runs, so an empty list here
    // shows the message was posted rather than sent.
    EXPECT_TRUE(m_dialog.clicked.empty());  // posted, not sent
    Settle();
    EXPECT_EQ(m_dialog.clicked, std::vector<int>{kTabControl});
}

TEST_F(MyTabCtrlTest, ReleaseOnAPlainButtonPostsItsIdAndDraggingOutPostsNothing)
{
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(10, 10));
    Settle();
    EXPECT_EQ(m_dialog.clicked, std::vector<int>{2030});
    m_dialog.clicked.clear();
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(10, 10));
    // x = 200 is past the right edge of the 80-pixel-wide button, so the press and release pair
    // does not count as a click.
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(200, 10));  // outside the button
    Settle();
    EXPECT_TRUE(m_dialog.clicked.empty());
    // A Space release counts wherever the mouse is.
    QTest::keyRelease(m_button, Qt::Key_Space);
    Settle();
    EXPECT_EQ(m_dialog.clicked, std::vector<int>{2030});
}

TEST_F(MyTabCtrlTest, ButtonsWithOtherStylesPostNothing)
{
    // Once checkable, the button no longer has the plain push-button style, so its release posts
    // nothing.
    m_button->setCheckable(true);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(10, 10));
    Settle();
    EXPECT_TRUE(m_dialog.clicked.empty());
}

// Registered order: index 0 is the button from SetUp, 1 an edit added with false, 2 `edit`, and 3
// an edit on tab 1. The first Down lands on index 0. The next skips 1 and goes to 2. Down from 2
// stays at 2, because index 3 belongs to another tab. Up skips 1 and returns to 0.
TEST_F(MyTabCtrlTest, UpAndDownMoveAmongFocusableControlsOfTheTab)
{
    CMyTabCtrl* tabs = m_dialog.Tabs();
    auto* edit = new QLineEdit;
    tabs->AddTabControl(new QLineEdit, 0, false);  // index 1, skipped
    tabs->AddTabControl(edit, 0, true);            // index 2
    tabs->AddTabControl(new QLineEdit, 1, true);   // another tab
    QTest::keyClick(m_button, Qt::Key_Down);
    Settle();
    EXPECT_EQ(tabs->FocusIndex(), 0);
    QTest::keyClick(m_button, Qt::Key_Down);
    Settle();
    EXPECT_EQ(tabs->FocusIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Down);  // nothing focusable further on this tab
    Settle();
    EXPECT_EQ(tabs->FocusIndex(), 2);
    QTest::keyClick(edit, Qt::Key_Up);
    Settle();
    EXPECT_EQ(tabs->FocusIndex(), 0);
}

// With no registered controls, FocusIndex starts at -1 and both arrow keys leave it there.
TEST(MyTabCtrlEmptyTest, UpAndDownWithAnEmptyListChangeNothing)
{
    CMyTabCtrl tabs;
    tabs.resize(200, 100);
    tabs.Init();
    tabs.show();
    tabs.setFocus();
    QTest::keyClick(&tabs, Qt::Key_Down);
    QTest::keyClick(&tabs, Qt::Key_Up);
    kestrum::test::ProcessEventsFor(10);
    EXPECT_EQ(tabs.FocusIndex(), -1);
}

TEST(MyTabCtrlThemeTest, BrushOnlyWhenThemed)
{
    // Forcing IsAppThemed to false must leave the control unthemed and without a background brush.
    class Unthemed : public CMyTabCtrl {
    protected:
        bool IsAppThemed() const override { return false; }
    } plain;
    plain.resize(200, 100);
    plain.Init();
    EXPECT_FALSE(plain.IsThemed());
    EXPECT_FALSE(plain.BackgroundBrush().has_value());

    CMyTabCtrl themed;
    themed.resize(200, 100);
    themed.InsertItem(0, "Tab");
    themed.Init();
    EXPECT_TRUE(themed.IsThemed());
    ASSERT_TRUE(themed.BackgroundBrush().has_value());
    // The brush's colour has to match what the themed control actually paints, sampled from the
    // grabbed image at pixel (5, 5).
    EXPECT_EQ(*themed.BackgroundBrush(), QColor(themed.grab().toImage().pixel(5, 5)));
}

}  // namespace
