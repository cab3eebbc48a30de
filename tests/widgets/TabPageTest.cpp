// Hosted tab pages: placement, one page shown at a time, focus kept per page, Enter and Escape
// inside a page, messages going on to the owner, pages deleted with the control when asked.
#include "platform/ui/UiThread.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"
#include "widgets/TabPageSSL.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using kestrum::ui::CDialog;
using kestrum::ui::ParseDialogTemplate;
using kestrum::ui::RegisterDialogTemplate;
using kestrum::ui::TabStyle;

// Template ids: 9101 is the owner dialog holding tab control 1000, and 9102 is the child page with
// edits 10 and 11.
constexpr int kOwnerTemplate = 9101;
constexpr int kPageTemplate = 9102;
constexpr int kTabs = 1000;

// The control is 400x300, and each page rect keeps a 4-pixel margin from the edges and from the
// tab band. Tabs on top with a tab 20 high give top 20 + 4 = 24, width 400 - 8 = 392 and height
// 300 - 24 - 4 = 272. Two rows give top 2 * 20 + 4 = 44. A left tab 30 wide gives x = 34 and width
// 400 - 34 - 4 = 362. A right tab at x = 370 gives width 370 - 8 = 362. A bottom tab at y = 280
// gives height 280 - 8 = 272.
TEST(TabPageRectTest, PlacesThePageBesideTheTabBand)
{
    struct Case {
        TabStyle style;
        QRect tab;
        int rows;
        QRect expected;
    };
    const Case cases[] = {
        {{}, QRect(2, 0, 80, 20), 1, QRect(4, 24, 392, 272)},                     // tabs on top
        {{false, false, true}, QRect(2, 280, 80, 20), 1, QRect(4, 4, 392, 272)},  // at the bottom
        {{}, QRect(2, 0, 80, 20), 2, QRect(4, 44, 392, 252)},                     // two rows
        {{true, false, false}, QRect(0, 2, 30, 60), 1, QRect(34, 4, 362, 292)},   // on the left
        {{true, true, false}, QRect(370, 2, 30, 60), 1, QRect(4, 4, 362, 292)},   // on the right
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabPageRect(c.style, c.tab, c.rows, 400, 300), c.expected);
}

// Page from template 9102. When given a flag, its destructor sets it, so tests can tell whether
// the tab control deleted the page.
class Page : public CTabPageSSL {
public:
    explicit Page(CWnd* parent, bool* deleted = nullptr) : CTabPageSSL(kPageTemplate, parent), m_deleted(deleted) {}
    ~Page() override
    {
        if (m_deleted != nullptr)
            *m_deleted = true;
    }

private:
    bool* m_deleted;
};

// Owner dialog whose control 1000 is made as a CTabCtrlSSL. WM_USER + 7 records its wParam and
// returns 11, so a test can see both that a message reached the owner and that its result came
// back.
class Owner : public CDialog {
public:
    Owner() : CDialog(kOwnerTemplate)
    {
        SetControlFactory(kTabs, [](const kestrum::ui::ControlTemplate&, QWidget* parent) -> QWidget* {
            return new CTabCtrlSSL({}, parent);
        });
        MapMessage(kestrum::ui::WM_USER + 7, [this](intptr_t w, intptr_t) -> intptr_t {
            forwarded = static_cast<int>(w);
            return 11;
        });
    }
    CTabCtrlSSL* Tabs() const { return static_cast<CTabCtrlSSL*>(GetDlgItem(kTabs)); }
    int forwarded = 0;
};

// Also called by the tests that do not use the fixture, which build their own Owner and Pages.
void RegisterTemplates()
{
    RegisterDialogTemplate(*ParseDialogTemplate(R"({"id": 9101, "size": [300, 200],
        "style": ["popup", "caption"], "controls": [
        {"id": 1000, "kind": "tab", "rect": [5, 5, 290, 190], "style": ["tabstop"]}]})"));
    RegisterDialogTemplate(*ParseDialogTemplate(R"({"id": 9102, "size": [200, 100],
        "style": ["child"], "controls": [
        {"id": 10, "kind": "edit", "rect": [5, 5, 100, 14], "style": ["border", "tabstop"]},
        {"id": 11, "kind": "edit", "rect": [5, 25, 100, 14], "style": ["border", "tabstop"]}]})"));
}

class TabPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTemplates(); }
    // The owner must exist and be shown before the pages are created with it as parent. The pages
    // are then added at indexes 0 and 1, and AddPage returns the index it used.
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.Create());
        m_owner.Window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_owner.Window(), kestrum::test::kWaitLimitMilliseconds));
        ASSERT_TRUE(m_first.Create(&m_owner));
        ASSERT_TRUE(m_second.Create(&m_owner));
        ASSERT_EQ(m_owner.Tabs()->AddPage(u"Chứng thư số", 0, &m_first), 0);
        ASSERT_EQ(m_owner.Tabs()->AddPage(u"Cài đặt", 1, &m_second), 1);
    }

    // Clicks the centre of tab `index` on the strip, so selection goes through the same path as a
    // user's click.
    void Select(int index)
    {
        // As a user's click on the tab does it: through the strip, with the notifications.
        CTabCtrlSSL* tabs = m_owner.Tabs();
        QTest::mouseClick(tabs->TabBar(), Qt::LeftButton, {}, tabs->TabBar()->tabRect(index).center());
    }

    // Declared before the pages, so it is constructed first and is there when the pages take its
    // address. Members are destroyed in reverse order, so the pages go before the owner.
    Owner m_owner;
    Page m_first{&m_owner};
    Page m_second{&m_owner};
};

TEST_F(TabPageTest, FirstPageIsShownAtOnceAndPlacedBelowTheTabs)
{
    CTabCtrlSSL* tabs = m_owner.Tabs();
    EXPECT_TRUE(m_first.Window()->isVisible());
    EXPECT_FALSE(m_second.Window()->isVisible());
    EXPECT_EQ(m_first.Window()->parentWidget(), tabs);
    EXPECT_EQ(m_first.Window()->geometry(),
              TabPageRect(tabs->Style(), tabs->GetItemRect(0), 1, tabs->width(), tabs->height()));
    // A null page is refused with -1 and adds no tab, so the count stays at 2.
    EXPECT_EQ(tabs->AddPage(u"none", 2, nullptr), -1);
    EXPECT_EQ(tabs->GetItemCount(), 2);
}

// Focus is remembered per page: the first page gets back edit 11 after a switch away and back,
// while the second page, never focused before, gets its first control, 10.
TEST_F(TabPageTest, SwitchingShowsOnePageAndRestoresItsFocus)
{
    m_first.GetDlgItem(11)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), m_first.GetDlgItem(11));
    Select(1);
    EXPECT_EQ(m_owner.Tabs()->GetCurSel(), 1);
    EXPECT_FALSE(m_first.Window()->isVisible());
    EXPECT_TRUE(m_second.Window()->isVisible());
    EXPECT_EQ(m_second.Window()->size(), m_first.Window()->size());
    // The second page's saved focus is its first control.
    EXPECT_EQ(QApplication::focusWidget(), m_second.GetDlgItem(10));
    Select(0);
    EXPECT_TRUE(m_first.Window()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m_first.GetDlgItem(11));
}

// Escape and Return in a page's edit must not end the page: its window still exists and is still
// visible.
TEST_F(TabPageTest, EnterAndEscapeInsideAPageDoNotCloseIt)
{
    QWidget* edit = m_first.GetDlgItem(10);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NE(m_first.Window(), nullptr);
    EXPECT_TRUE(m_first.Window()->isVisible());
}

TEST_F(TabPageTest, MessagesToTheControlGoOnToItsParent)
{
    // The 11 comes from Owner's handler, so the tab control passed the message on and returned the
    // parent's result.
    EXPECT_EQ(m_owner.Tabs()->SendMessage(kestrum::ui::WM_USER + 7, 1046, 0), 11);
    EXPECT_EQ(m_owner.forwarded, 1046);
}

// InsertPageItem with a last argument of 1 hands the page to the control, which deletes it when
// the owner is destroyed. A page added with AddPage is only destroyed as a window: its object
// lives on, and Window() becomes null.
TEST(TabPageDestroyTest, PagesAddedForDeletionGoWithTheControl)
{
    RegisterTemplates();
    Owner owner;
    ASSERT_TRUE(owner.Create());
    bool deleted = false;
    bool kept = false;
    auto* owned = new Page(&owner, &deleted);
    Page member(&owner, &kept);
    ASSERT_TRUE(owned->Create(&owner));
    ASSERT_TRUE(member.Create(&owner));
    owner.Tabs()->InsertPageItem(u"a", 0, owned, 1);
    owner.Tabs()->AddPage(u"b", 1, &member);
    owner.DestroyWindow();
    kestrum::test::ProcessEventsFor(5);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(kept);
    EXPECT_EQ(member.Window(), nullptr);
}

// A control that overrides OnDestroyPage and takes its pages down in its own destructor.
class RecordingTabs : public CTabCtrlSSL {
public:
    RecordingTabs(QWidget* parent, std::function<void(int, int)> destroyed)
        : CTabCtrlSSL({}, parent), m_destroyed(std::move(destroyed))
    {}
    // DestroyPages is called from this destructor because, once ~RecordingTabs has finished, a
    // virtual call no longer reaches this class's OnDestroyPage override.
    ~RecordingTabs() override { DestroyPages(); }

protected:
    void OnDestroyPage(int index, int pageId) override { m_destroyed(index, pageId); }

private:
    std::function<void(int, int)> m_destroyed;
};

// Pages are destroyed from the last index to the first: index 1 (id 9) before index 0 (id 7). Each
// is reported while its window still exists.
TEST(TabPageDestroyTest, AnOverrideSeesEachPageGoWhileItsWindowIsThere)
{
    RegisterTemplates();
    struct Seen {
        int index, pageId;
        bool window;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::vector<Page*> pages;
    Owner owner;
    // Replaced after construction but before Create, so the control built from the template is a
    // RecordingTabs.
    owner.SetControlFactory(kTabs, [&](const kestrum::ui::ControlTemplate&, QWidget* parent) -> QWidget* {
        return new RecordingTabs(parent, [&](int index, int pageId) {
            seen.push_back({index, pageId, pages.at(index)->Window() != nullptr});
        });
    });
    ASSERT_TRUE(owner.Create());
    bool deleted = false;
    auto* owned = new Page(&owner, &deleted);
    Page member(&owner);
    ASSERT_TRUE(owned->Create(&owner));
    ASSERT_TRUE(member.Create(&owner));
    // Filled before the pages are inserted, because the callback looks pages up by index.
    pages = {owned, &member};
    ASSERT_EQ(owner.Tabs()->InsertPageItem(u"a", 7, owned, 1), 0);
    ASSERT_EQ(owner.Tabs()->AddPage(u"b", 9, &member), 1);
    owner.DestroyWindow();
    kestrum::test::ProcessEventsFor(5);
    EXPECT_EQ(seen, (std::vector<Seen>{{1, 9, true}, {0, 7, true}}));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(member.Window(), nullptr);
}

}  // namespace
