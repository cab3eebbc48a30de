// Templates as data: parsing, and lookup of controls by id.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialog.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include <gtest/gtest.h>

namespace kestrum::ui {
namespace {

TEST(DialogTemplateTest, ParsesControlsAndRejectsBrokenTexts)
{
    // A minimal valid template: one edit control whose "number" style is read back through
    // HasStyle.
    const auto t = ParseDialogTemplate(R"({"id": 7, "size": [100, 50], "style": ["popup"],
      "controls": [{"id": 3, "kind": "edit", "rect": [1, 2, 30, 12], "style": ["number"]}]})");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->id, 7);
    EXPECT_EQ(t->size, QSize(100, 50));
    ASSERT_EQ(t->controls.size(), 1u);
    EXPECT_EQ(t->controls[0].rect, QRect(1, 2, 30, 12));
    EXPECT_TRUE(t->controls[0].HasStyle("number"));

    // Unparseable JSON yields no template at all, not a partial one.
    EXPECT_FALSE(ParseDialogTemplate("{").has_value());
    EXPECT_FALSE(ParseDialogTemplate(R"({"id": 7})").has_value());  // no size
    // A control rect with two of its four numbers makes the whole template fail to parse.
    EXPECT_FALSE(ParseDialogTemplate(R"({"id": 7, "size": [1, 1],
      "controls": [{"id": 3, "kind": "edit", "rect": [1, 2]}]})")
                     .has_value());
}

TEST(DialogTemplateTest, CompiledTemplatesAreFound)
{
    // Each of these ids must be compiled into the program; 4242 must find nothing.
    for (int id : {102, 1081, 2009})
        EXPECT_NE(FindDialogTemplate(id), nullptr) << id;
    EXPECT_EQ(FindDialogTemplate(4242), nullptr);
    // Menu 2001 has a single top-level item, and the commands sit beneath it.
    const MenuTemplate* menu = FindMenuTemplate(2001);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 1u);
    EXPECT_EQ(menu->items[0].items.size(), 5u);  // three commands, two separators
}

TEST(DialogTemplateTest, ControlsAreFoundByIdWithTheirKind)
{
    // Controls exist only after Create succeeds; the lookups at the end show that DestroyWindow
    // removes them again.
    CDialog dialog(1081);
    ASSERT_TRUE(dialog.Create());
    EXPECT_NE(dialog.Item<QLabel>(1082), nullptr);
    auto* edit = dialog.Item<QLineEdit>(1083);
    ASSERT_NE(edit, nullptr);
    auto* ok = dialog.Item<QPushButton>(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_NE(dialog.Item<QPushButton>(IDCANCEL), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
    EXPECT_EQ(dialog.Item<QLineEdit>(1082), nullptr);  // wrong class
    // The digits-only edit refuses letters.
    ASSERT_NE(edit->validator(), nullptr);
    // "12a" is Invalid because of the letter; position is only the cursor that validate may move.
    QString letters = "12a";
    int position = 0;
    EXPECT_EQ(edit->validator()->validate(letters, position), QValidator::Invalid);
    // Text goes in and comes back out through the control's id, not through the widget.
    dialog.SetDlgItemText(1083, u"42");
    EXPECT_EQ(dialog.GetDlgItemText(1083), u"42");
    dialog.DestroyWindow();
    // Once the window is destroyed, the same id finds no control.
    EXPECT_EQ(dialog.GetDlgItem(1083), nullptr);
}

}  // namespace
}  // namespace kestrum::ui
