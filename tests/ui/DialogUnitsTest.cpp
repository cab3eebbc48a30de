// Dialog units to pixels, and a real template built with them.
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Dialog.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

namespace kestrum::ui {
namespace {

TEST(MulDivTest, RoundsHalfAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {305, 6, 4, 458},  // 457.5
        {12, 13, 8, 20},   // 19.5
        {61, 13, 8, 99},   // 99.125
        {-5, 3, 2, -8},    // -7.5
        {7, 1, 0, -1},     // division by zero
        {10, 96, 72, 13},  // 13.33: a 10-point font at 96 dpi
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnitsTest, MapsEachEdgeWithTheBaseUnits)
{
    const BaseUnits units{6, 13};
    // The wait notice's text line: 2,61 305 x 12.
    EXPECT_EQ(MapDialogRect(QRect(2, 61, 305, 12), units), QRect(3, 99, 458, 20));
    // Edges are mapped, not sizes: 1 unit wide at x = 1 is 1 pixel (2 - 2), at x = 2 is 2 (5 - 3).
    EXPECT_EQ(MapDialogRect(QRect(1, 0, 1, 8), units).width(), 1);
    EXPECT_EQ(MapDialogRect(QRect(2, 0, 1, 8), units).width(), 2);
    EXPECT_EQ(MapDialogSize(QSize(309, 86), units), QSize(464, 140));
}

TEST(DialogUnitsTest, BaseUnitsFollowTheFont)
{
    const BaseUnits small = BaseUnitsForFont(MakePointFont(8, 400));
    const BaseUnits large = BaseUnitsForFont(MakePointFont(16, 400));
    // An 8-point sans-serif font at 96 dpi: 5 to 8 pixels wide, 11 to 15 pixels high.
    EXPECT_GE(small.x, 5);
    EXPECT_LE(small.x, 8);
    EXPECT_GE(small.y, 11);
    EXPECT_LE(small.y, 15);
    EXPECT_GT(large.x, small.x);
    EXPECT_GT(large.y, small.y);
}

TEST(DialogUnitsTest, RuntimeFontHeightComesFromTheResolution)
{
    const QFont font = MakePointFont(10, 700);
    EXPECT_EQ(font.pixelSize(), MulDiv(10, LogicalDpiY(), 72));
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_EQ(font.family(), DefaultFontFace());
}

TEST(DialogUnitsTest, CellHeightFontIsTheLargestWhoseCellFits)
{
    for (int cell : {12, 18, 24}) {
        QFont font = MakeCellHeightFont(cell, 400);
        EXPECT_LE(QFontMetrics(font).height(), cell) << cell;
        font.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(font).height(), cell) << cell;
    }
}

TEST(DialogUnitsTest, WaitNoticeTemplateIsLaidOutInPixels)
{
    CDialog dialog(2009);
    ASSERT_TRUE(dialog.Create());
    const BaseUnits units = dialog.DialogBaseUnits();
    EXPECT_EQ(units.x, BaseUnitsForFont(MakePointFont(8, 400)).x);
    EXPECT_EQ(dialog.Window()->size(), MapDialogSize(QSize(309, 86), units));
    QWidget* text = dialog.GetDlgItem(2010);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry(), MapDialogRect(QRect(2, 61, 305, 12), units));
    // The picture static takes the size of its 64 x 64 bitmap, at its template place.
    QLabel* picture = nullptr;
    for (QLabel* label : dialog.Window()->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            picture = label;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(MapDialogRect(QRect(133, 13, 43, 39), units).topLeft(), QSize(64, 64)));
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace kestrum::ui
