// Layout and drawing of the renderer on the fixed-metric surface (8 x 16 pixel characters).

#include "RenderedHtml.h"
#include "core/HtmlEscape.h"
#include "widgets/CPPHtmlDrawer.h"

#include <gtest/gtest.h>

namespace {

// Expected positions and sizes in these tests are multiples of the fixed character width and cell
// height.
constexpr int W = FixedMetricSurface::kCharWidth;
constexpr int H = FixedMetricSurface::kHeight;

using Rendered = RenderedHtml;

TEST(HtmlLayout, LineRecordsHoldWidthHeightAndDescent)
{
    // The 200-pixel area is wide enough that only the break splits the text.
    Rendered r(u"abc<br>de", 200);
    ASSERT_EQ(r.drawer.GetLines().size(), 2u);
    EXPECT_EQ(r.drawer.GetLines()[0].nWidthLine, 3 * W);
    EXPECT_EQ(r.drawer.GetLines()[0].nHeightLine, H);
    EXPECT_EQ(r.drawer.GetLines()[0].nDescentLine, 3);
    EXPECT_EQ(r.drawer.GetLines()[1].nWidthLine, 2 * W);
    // The measured size is one pixel larger than the content each way: 3 x 8 + 1 = 25 wide and 2 x
    // 16 + 1 = 33 high.
    EXPECT_EQ(r.size, (DrawSize{3 * W + 1, 2 * H + 1}));
    EXPECT_EQ(r.Text(1).y, H);
}

// Markup asking for sizes beyond a screen, or beyond int: what is measured, drawn and loaded
// stays within a screen, and nothing is drawn outside the area.
struct OversizedCase {
    // Becomes the test name's suffix through the name generator given to the instantiation.
    const char* name;
    std::u16string markup;
};

class OversizedMarkup : public ::testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedMarkup, StaysWithinAScreen)
{
    // Each size may exceed kMaxHtmlSize only by the one pixel the measured size adds.
    Rendered r(GetParam().markup, 300);
    EXPECT_GE(r.size.cx, 1);
    EXPECT_GE(r.size.cy, 1);
    EXPECT_LE(r.size.cx, kMaxHtmlSize + 1);
    EXPECT_LE(r.size.cy, kMaxHtmlSize + 1);
    for (const auto& image : r.surface.images) {
        EXPECT_GT(image.width, 0);
        EXPECT_LE(image.width, kMaxHtmlSize);
        EXPECT_LE(image.height, kMaxHtmlSize);
    }
    for (const auto& line : r.surface.lines)
        EXPECT_LE(line.width, kMaxHtmlSize);
    for (const auto& [rect, colour] : r.surface.fills) {
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, 0);
        EXPECT_LE(rect.right, 300);
        EXPECT_LE(rect.bottom, 1000);
    }
}

// Returns an empty string when times is 0 or negative, since the loop then never runs.
std::u16string Repeated(std::u16string_view part, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// Each case pushes one kind of size past a screen: picture sizes, unit values beyond int, table
// border, spacing and cell widths, a filled table, a cell spanning 1000 columns above 50 rows,
// rules, 60 tall lines each followed by a 9999-line break, and 3000 tabs of 99999 stops each.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OversizedMarkup,
    ::testing::Values(
        OversizedCase{"IconOfTwentyThousand", u"<icon idres=32513 width=20000 height=20000>"},
        OversizedCase{"BitmapBeyondInt", u"<bmp idres=100 width=2000000000 height=2000000000>"},
        OversizedCase{"UnitsBeyondInt", u"<icon idres=32513 width=99999999999px height=1e30pt>"},
        OversizedCase{"TableBorder", u"<table border=2147483647><tr><td>a</td></tr></table>"},
        OversizedCase{"TableSpacing",
                      u"<table cellspacing=2147483647 cellpadding=2147483647><tr><td>a</td><td>b</td></tr></table>"},
        OversizedCase{"CellWidths",
                      u"<table><tr><td width=99999999999>a</td><td width=99999999999>b</td></tr></table>"},
        OversizedCase{"FilledTable",
                      u"<table bgcolor=red width=3000 height=3000><tr><td bgcolor=blue>a</td></tr></table>"},
        OversizedCase{"SpanningCell", u"<table><tr><td colspan=1000 width=4096 bgeffect=noise>a</td></tr>"
                                          + Repeated(u"<tr><td>b</td></tr>", 50) + u"</table>"},
        OversizedCase{"Rules", u"<hr width=2147483647 size=2147483647><hr width=99999999%>"},
        OversizedCase{"TallLines", Repeated(u"<icon idres=32513 height=4096><br 9999>", 60)},
        OversizedCase{"Tabs", Repeated(u"<t 99999>", 3000) + u"x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlLayout, PictureAskedAtTwentyThousandPixelsIsLoadedAtScreenSize)
{
    // The area is kMaxHtmlSize wide, so the clamped icon fills it exactly and the size adds the
    // one-pixel margin in both directions.
    Rendered r(u"<icon idres=32513 width=20000 height=20000>", kMaxHtmlSize);
    EXPECT_EQ(r.size, (DrawSize{kMaxHtmlSize + 1, kMaxHtmlSize + 1}));
    ASSERT_EQ(r.surface.images.size(), 1u);
    EXPECT_EQ(r.surface.images[0].width, kMaxHtmlSize);
    EXPECT_EQ(r.surface.images[0].height, kMaxHtmlSize);
}

TEST(HtmlLayout, WithoutMaximumWidthALongTextIsOneLine)
{
    const std::u16string text(300, u'x');
    // No maximum width is passed, so the 100-pixel area does not wrap: "a " + 300 x + " b" is 304
    // characters, 304 x 8 + 1 wide.
    Rendered r(u"a " + text + u" b", 100);
    EXPECT_EQ(r.drawer.GetLines().size(), 1u);
    EXPECT_EQ(r.size.cx, 304 * W + 1);
}

TEST(HtmlLayout, MaximumWidthCutsTheMeasuredWidth)
{
    // With a maximum of 80 pixels, "aaaa bbbb cccc" would need 14 characters, so the line breaks
    // after "aaaa bbbb"; its 9 characters give 9 x 8 + 1 = 73, the space at the break not counted.
    Rendered wrapped(u"aaaa bbbb cccc dddd", 100, 10 * W);
    EXPECT_EQ(wrapped.size.cx, 9 * W + 1);
    EXPECT_EQ(wrapped.drawer.GetLines().size(), 2u);
    // A cell asking for 200 pixels is held to the 80-pixel maximum, 81 with the margin.
    Rendered wide(u"<table cellpadding=0><tr><td width=200>a</td></tr></table>", 100, 10 * W);
    EXPECT_EQ(wide.size.cx, 10 * W + 1);
}

struct AlignCase {
    std::u16string markup;
    // Expected x of the first text run.
    int x;
};

class AlignmentTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignmentTest, PlacesTheLineInTheArea)
{
    Rendered r(GetParam().markup, 100);
    EXPECT_EQ(r.Text(0).x, GetParam().x);
}

// In the 100-pixel area, four characters (32 pixels) centre at (100 - 32) / 2 = 34 and right-align
// at 68. Justify leaves a single unwrapped line at the left. In the last case only the centred
// line moves, to (100 - 16) / 2 = 42.
INSTANTIATE_TEST_SUITE_P(Horizontal, AlignmentTest,
                         ::testing::Values(AlignCase{u"abcd", 0}, AlignCase{u"<left>abcd</left>", 0},
                                           AlignCase{u"<center>abcd</center>", (100 - 4 * W) / 2},
                                           AlignCase{u"<right>abcd</right>", 100 - 4 * W},
                                           AlignCase{u"<justify>abcd</justify>", 0},
                                           AlignCase{u"<center>ab</center><br>cd", (100 - 2 * W) / 2}));

TEST(HtmlLayout, JustificationSpreadsOnlyWrappedLines)
{
    // Area and maximum are both 80 pixels. "aaa bbb ccc" would need 11 characters, so the first
    // line ends after "aaa bbb", leaving 80 - 56 = 24 pixels for its one space.
    Rendered r(u"<justify>aaa bbb ccc ddd</justify>", 10 * W, 10 * W);
    ASSERT_EQ(r.surface.texts.size(), 2u);
    EXPECT_EQ(r.Text(0).text, u"aaa bbb");
    EXPECT_EQ(r.Text(0).advance, 10 * W);  // the one space takes the free width
    EXPECT_EQ(r.Text(1).text, u"ccc ddd");
    EXPECT_EQ(r.Text(1).advance, 7 * W);  // the last line is not spread
}

struct VerticalCase {
    std::u16string markup;
    int y;
};

class VerticalTest : public ::testing::TestWithParam<VerticalCase> {};

// The icon (32 high, on the baseline) makes the line 35 high with a descent of 3.
TEST_P(VerticalTest, PlacesTextInTheLine)
{
    // The icon comes first so that every case shares the 35-pixel line it makes.
    Rendered r(u"<icon idres=32513>" + GetParam().markup, 200);
    ASSERT_EQ(r.drawer.GetLines().at(0).nHeightLine, 35);
    EXPECT_EQ(r.Text(0).y, GetParam().y);
}

// Expected y: on the baseline the text top is 35 - 3 - 13 = 19; top gives 0; middle centres the
// 16-pixel cell at (35 - 16) / 2 = 9; bottom puts the text's baseline, 13 below its top, on the
// line's bottom edge at 22.
INSTANTIATE_TEST_SUITE_P(Vertical, VerticalTest,
                         ::testing::Values(VerticalCase{u"x", 35 - 13 - 3}, VerticalCase{u"<top>x</top>", 0},
                                           VerticalCase{u"<middle>x</middle>", (35 - 16) / 2},
                                           VerticalCase{u"<bottom>x</bottom>", 35 - 13}));

TEST(HtmlLayout, IconOnTheBaselineStartsAtTheLineTop)
{
    // With no size asked, the icon takes the surface's 32 x 32 default, and the text run follows
    // at its right edge.
    Rendered r(u"<icon idres=32513>x", 200);
    ASSERT_EQ(r.surface.images.size(), 1u);
    EXPECT_EQ(r.surface.images[0].y, 0);
    EXPECT_EQ(r.surface.images[0].width, 32);
    EXPECT_EQ(r.Text(0).x, 32);
}

TEST(HtmlImages, OnlyTheProgramsOwnResourcesAreDrawn)
{
    // Only bitmap 100, its half-size copy and icon 32516 at 16 x 16 load; the file, handle and
    // unknown-id pictures draw nothing and take no width. "a" ends at 8, the bitmap spans 8 to 28,
    // "b" 28 to 36, then come the 10-wide half bitmap and the 16-wide icon, so "c" starts at 8 +
    // 20 + 8 + 10 + 16 = 62.
    Rendered r(u"a<bmp idres=100>b<bmp idres=100 width=50%><bmp file=\"/etc/passwd\"><icon handle=0x1234>"
               u"<bmp idres=999><icon idres=32516 width=16 height=16>c",
               400);
    ASSERT_EQ(r.surface.images.size(), 3u);
    EXPECT_EQ((std::pair{r.surface.images[0].x, r.surface.images[0].width}), (std::pair{W, 20}));
    EXPECT_EQ((std::pair{r.surface.images[1].x, r.surface.images[1].width}), (std::pair{W + 20 + W, 10}));
    EXPECT_EQ(r.surface.images[2].width, 16);
    EXPECT_EQ(r.Text(2).x, W + 20 + W + 10 + 16);
}

TEST(HtmlImages, ImageThatDoesNotFitStartsANewLine)
{
    // "abcdefgh" fills 64 of the 80 pixels, and the 20-pixel bitmap would end at 84, so it moves
    // to x 0 of a second line.
    Rendered r(u"abcdefgh<bmp idres=100>", 400, 10 * W);
    ASSERT_EQ(r.surface.images.size(), 1u);
    EXPECT_EQ(r.surface.images[0].x, 0);
    EXPECT_EQ(r.drawer.GetLines().size(), 2u);
}

TEST(HtmlImages, ImageInsideALinkIsALinkArea)
{
    // The link area is the icon's own 32 x 32 rectangle at the origin.
    Rendered r(u"<a href=\"https://example.com/\"><icon idres=32513></a>", 400);
    ASSERT_EQ(r.drawer.GetLinkAreas().size(), 1u);
    EXPECT_EQ(r.drawer.GetLinkAreas()[0].rect, (DrawRect{0, 0, 32, 32}));
}

TEST(HtmlLayout, BreakWithCountAdvancesThatManyLines)
{
    // "a" is in row 0, and the count of 3 puts "b" in row 3 at y 48. The first plain break ends
    // that row and the second leaves row 4 empty, so "c" lands in row 5 at y 80, and six rows
    // measure 6 x 16 + 1 = 97.
    Rendered r(u"a<br 3>b<br><br>c", 200);
    EXPECT_EQ(r.Text(1).y, 3 * H);
    EXPECT_EQ(r.Text(2).y, 3 * H + H + H);  // an empty line takes the character height
    EXPECT_EQ(r.size.cy, 6 * H + 1);
}

TEST(HtmlLayout, TabMovesToTheNextStop)
{
    // Stops fall every 32 pixels. "ab" ends at 16, so "c" starts at 32; it ends at 40, and a count
    // of 2 skips to 64 and then 96. "d" ends at 104, and the literal tab character moves one stop,
    // to 128.
    Rendered r(u"ab<t>c<t 2>d\te", 400);
    EXPECT_EQ(r.Text(1).x, 32);
    EXPECT_EQ(r.Text(2).x, 96);
    EXPECT_EQ(r.Text(3).x, 128);
}

TEST(HtmlLayout, RuleWithPercentageSpansThatPartOfTheArea)
{
    const std::u16string widest(25, u'a');  // 200 pixels
    Rendered r(widest + u"<br><hr><br><hr width=50% size=3 color=red><br><hr width=40>", 200);
    ASSERT_EQ(r.surface.lines.size(), 3u);
    EXPECT_EQ(r.surface.lines[0].x2 - r.surface.lines[0].x1, 200);
    EXPECT_EQ(r.surface.lines[1].x2 - r.surface.lines[1].x1, 100);
    EXPECT_EQ(r.surface.lines[1].width, 3);
    EXPECT_EQ(r.surface.lines[1].colour, RGB(255, 0, 0));
    EXPECT_EQ(r.surface.lines[2].x2 - r.surface.lines[2].x1, 40);
    // A rule's line is at least its thickness + 8 high, and the rule sits at half its height.
    const auto& lines = r.drawer.GetLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].nHeightLine, 9);
    EXPECT_EQ(lines[2].nHeightLine, 11);
    // The thick rule's line starts below the text line (16) and the first rule's line (9), and the
    // rule is drawn 11 / 2 = 5 below that top: y 30.
    EXPECT_EQ(r.surface.lines[1].y1, H + 9 + 11 / 2);
    EXPECT_EQ(lines[1].nWidthLine, 1 + 200);  // the percentage part grows by the widest line
}

struct WrapCase {
    std::u16string markup;
    int maxChars;
    std::vector<std::u16string> lines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, BreaksAfterBreakCharacters)
{
    // The 1000-pixel area leaves the maximum of maxChars characters as the only reason to wrap.
    Rendered r(GetParam().markup, 1000, GetParam().maxChars * W);
    std::vector<std::u16string> lines;
    // Runs sharing a y are joined into one line; lastY starts at -1, so the first run always opens
    // a line.
    int lastY = -1;
    for (const auto& t : r.surface.texts) {
        if (t.y != lastY)
            lines.emplace_back();
        lines.back() += t.text;
        lastY = t.y;
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// Breaks come after a space, hyphen, comma, period or semicolon, and the break character stays on
// the first line. A run of spaces at a break is dropped. A word with no break point, or one after
// "(", is cut at exactly 10 characters. The bold word cannot share the line with "xx", so it
// starts a new line before it is cut.
INSTANTIATE_TEST_SUITE_P(
    Wrapping, WrapTest,
    ::testing::Values(WrapCase{u"aaaa bbbb cccc", 10, {u"aaaa bbbb", u"cccc"}},
                      WrapCase{u"aaaa-bbbbbbbb", 10, {u"aaaa-", u"bbbbbbbb"}},
                      WrapCase{u"aa,bb.cc;dddddddd", 10, {u"aa,bb.cc;", u"dddddddd"}},
                      WrapCase{u"abcdefghijklm", 10, {u"abcdefghij", u"klm"}},  // cut where nothing breaks
                      WrapCase{u"xx<b>abcdefghijkl</b>", 10, {u"xx", u"abcdefghij", u"kl"}},
                      WrapCase{u"aaaa     bbbbbbbbb", 10, {u"aaaa", u"bbbbbbbbb"}},
                      WrapCase{u"a(bcdefghijkl", 10, {u"a(bcdefghi", u"jkl"}}));  // "(" is no break

TEST(HtmlTable, SpansAndSpareWidth)
{
    const std::u16string markup =
        u"<table cellpadding=0><tr><td colspan=2 width=100>aa</td></tr>"
        u"<tr><td>bbb</td><td rowspan=2 valign=middle>c</td></tr><tr><td>dd</td></tr></table>";
    // Columns 24 and 8 are widened by the spanning cell's width: (100 - 32) / 2 = 34 each.
    // Table: 58 + 42 + 1 between = 101 wide, 3 rows of 16 + 2 = 50 high.
    Rendered r(markup, 151);
    EXPECT_EQ(r.size, (DrawSize{101 + 1, 50 + 1}));
    // Drawn in 151 pixels: the 50 spare go 25 and 25 to the columns (83 and 67).
    ASSERT_EQ(r.surface.texts.size(), 4u);
    EXPECT_EQ(r.Text(0).text, u"aa");
    EXPECT_EQ((std::pair{r.Text(0).x, r.Text(0).y}), (std::pair{0, 0}));
    // "bbb" starts the second row, one pixel below the first: 16 + 1.
    EXPECT_EQ((std::pair{r.Text(1).x, r.Text(1).y}), (std::pair{0, 17}));
    // The row-spanning cell is 16 + 1 + 16 high, its text centred in it.
    EXPECT_EQ(r.Text(2).text, u"c");
    // The spanning cell's column begins after the 83-pixel column and the one pixel between, at x
    // 84; (33 - 16) / 2 = 8 puts its text at y 25.
    EXPECT_EQ((std::pair{r.Text(2).x, r.Text(2).y}), (std::pair{84, 17 + (33 - 16) / 2}));
    // The third row starts at 2 x (16 + 1) = 34.
    EXPECT_EQ((std::pair{r.Text(3).x, r.Text(3).y}), (std::pair{0, 34}));
}

TEST(HtmlTable, FixedWidthColumnKeepsItsWidth)
{
    // The message box's table: the icon column has a width of its own, the text takes the rest.
    const std::u16string markup = u"<table cellpadding=5><tr><td width=32><icon idres=32515></td>"
                                  u"<td><right>abc</right></td></tr></table>";
    // The icon cell's content starts inside its 5-pixel padding, and the text cell takes the rest
    // of the 300 pixels.
    Rendered r(markup, 300);
    ASSERT_EQ(r.surface.images.size(), 1u);
    EXPECT_EQ(r.surface.images[0].x, 5);
    EXPECT_EQ(r.surface.images[0].y, 5);
    ASSERT_EQ(r.surface.texts.size(), 1u);
    EXPECT_EQ(r.Text(0).y, 5);
    // The right-aligned run ends at the text cell's right inner edge.
    EXPECT_EQ(r.Text(0).x + 3 * W, 300 - 5);
}

TEST(HtmlTable, BorderAndSpacingAddToTheSize)
{
    // Two cells of 8 + 2 x 2 padding + 2 x 1 cell border = 14; spacing 3 around and between,
    // 1 more between; a 2-pixel table border on each side.
    Rendered r(u"<table border=2 cellspacing=3><tr><td>a</td><td>b</td></tr></table>", 10);
    EXPECT_EQ(r.size.cx, 14 + 14 + 3 * 3 + 1 + 4 + 1);
    // The height is the 16-pixel cell plus 6 of padding and cell border, 3 of spacing above and 3
    // below, 4 of table border and the one-pixel margin: 33.
    EXPECT_EQ(r.size.cy, 16 + 6 + 2 * 3 + 4 + 1);
}

TEST(HtmlTable, OwnWidthAndHeightMakeItLarger)
{
    // The table's own 100 x 40 exceeds its content, so it sets the size; the 8-pixel column starts
    // at 100 - 8 = 92, and column a takes everything else.
    Rendered r(u"<table cellpadding=0 width=100 height=40><tr><td>a</td><td width=8>b</td></tr></table>", 10);
    EXPECT_EQ(r.size, (DrawSize{100 + 1, 40 + 1}));
    // The column without a width of its own takes the extra width.
    ASSERT_EQ(r.surface.texts.size(), 2u);
    EXPECT_EQ(r.Text(1).x, 100 - 8);
}

TEST(HtmlTable, TextAroundTablesStacksVertically)
{
    // The table takes its own row between "top" and "end", at y 0, 16 and 32; the widest line is
    // "cell", 4 x 8 + 1 = 33 wide.
    Rendered r(u"top<table cellpadding=0><tr><td>cell</td></tr></table>end", 200);
    ASSERT_EQ(r.surface.texts.size(), 3u);
    EXPECT_EQ(r.Text(1).y, H);
    EXPECT_EQ(r.Text(2).y, 2 * H);
    EXPECT_EQ(r.size, (DrawSize{4 * W + 1, 3 * H + 1}));
}

TEST(HtmlLinks, AreasAndHoverSequence)
{
    // "cd" spans characters 2 to 4, and "gh" spans pixels 48 to 64; nIndexLink counts links from
    // 1.
    Rendered r(u"ab<a href=\"http://example.com/\">cd</a>ef<a msg=m>gh</a>", 200);
    const auto& areas = r.drawer.GetLinkAreas();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].rect, (DrawRect{2 * W, 0, 4 * W, H}));
    EXPECT_EQ(areas[0].nIndexLink, 1);
    EXPECT_EQ(areas[0].nTypeLink, LINK_HREF);
    EXPECT_EQ(areas[1].nIndexLink, 2);
    EXPECT_EQ(areas[1].nTypeLink, LINK_MESSAGE);

    // The notifier fires only when the link under the mouse changes: 20 enters link 1, 21 stays in
    // it, 50 enters link 2, 100 leaves it and reports -2 here, and 101 reports nothing.
    // OnMouseMove returns whether the point is over a link.
    std::vector<int> notified;
    r.drawer.SetLinkNotify([&](int link) { notified.push_back(link); });
    EXPECT_TRUE(r.drawer.OnMouseMove({20, 5}));
    EXPECT_TRUE(r.drawer.OnMouseMove({21, 5}));
    EXPECT_TRUE(r.drawer.OnMouseMove({50, 5}));
    EXPECT_FALSE(r.drawer.OnMouseMove({100, 5}));
    EXPECT_FALSE(r.drawer.OnMouseMove({101, 5}));
    EXPECT_EQ(notified, (std::vector<int>{1, 2, -2}));
}

TEST(HtmlLinks, HoveredLinkIsDrawnWithTheHoverRule)
{
    // The first render uses the a:link colour. After the mouse moves onto the link, the redraw
    // appends a second run in the hover colour, since the records are not cleared between draws.
    Rendered r(u"<a href=http://x/>l</a>", 100, 0, u"a:link {color:blue}\r\na:hover {color:red}");
    r.drawer.OnMouseMove({1, 1});
    r.Redraw(100);
    ASSERT_EQ(r.surface.texts.size(), 2u);
    EXPECT_EQ(r.Text(0).colour, RGB(0, 0, 255));
    EXPECT_EQ(r.Text(1).colour, RGB(255, 0, 0));
}

struct HitCase {
    DrawPoint point;
    int index;
};

class HitTestTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTestTest, EdgesBelongToTheArea)
{
    Rendered r(u"ab<a href=http://x/>cd</a>", 200);  // area (16, 0) - (32, 16)
    EXPECT_EQ(r.drawer.HitTestLink(GetParam().point), GetParam().index);
}

// Edges count: (16, 0) and (32, 16) both hit the only area, index 0 in the area list, and one
// pixel beyond any edge returns -1.
INSTANTIATE_TEST_SUITE_P(Edges, HitTestTest,
                         ::testing::Values(HitCase{{16, 0}, 0}, HitCase{{32, 16}, 0}, HitCase{{24, 8}, 0},
                                           HitCase{{15, 8}, -1}, HitCase{{33, 8}, -1}, HitCase{{20, 17}, -1},
                                           HitCase{{20, -1}, -1}));

TEST(HtmlLinks, OnlyWebAddressesReachTheOpener)
{
    // There are five links: https, file, a command line, a message and an empty href.
    Rendered r(u"<a href=\"https://example.com/x\">a</a><a href=\"file:///etc/passwd\">b</a>"
               u"<a href=\"cmd.exe /c calc\">c</a><a msg=\"note\">d</a><a href=\"\">e</a>",
               200);
    std::vector<std::u16string> opened;
    r.drawer.SetUrlOpener([&](const std::u16string& url) {
        opened.push_back(url);
        return true;
    });
    // JumpToLink takes a position in the area list; of all five links, only the https address is
    // passed to the opener.
    for (int i = 0; i < static_cast<int>(r.drawer.GetLinkAreas().size()); ++i)
        r.drawer.JumpToLink(i);
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://example.com/x"}));

    std::vector<std::u16string> messages;
    r.drawer.SetLinkMessage([&](const std::u16string& target, long) { messages.push_back(target); });
    // Position 3 is the message link "d", whose target goes to the message callback instead of the
    // opener.
    r.drawer.JumpToLink(3);
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"note"}));
}

TEST(HtmlEscape, OutsideTextShowsLiterallyAndOpensNothing)
{
    const std::u16string service = u"Denied: <a href=\"http://evil.example/\">click</a> <b>now</b> "
                                   u"&lt;icon idres=32513&gt; &amp; <table><tr><td>x</td></tr></table>";
    // After escaping, every tag and entity in the text is drawn as its characters, and "&lt;"
    // comes back as "&lt;", so the escape covers the ampersand too. Nothing becomes a link,
    // picture or table, and the text stays one line at 2000 pixels.
    Rendered r(EscapeHtmlText(service), 2000);
    EXPECT_EQ(r.surface.AllText(), service);
    EXPECT_TRUE(r.drawer.GetLinkAreas().empty());
    EXPECT_TRUE(r.surface.images.empty());
    EXPECT_EQ(r.drawer.GetLines().size(), 1u);
}

TEST(HtmlEscape, LineBreaksStayLineBreaks)
{
    // The escaped newline still splits the text into two lines.
    Rendered r(EscapeHtmlText(u"one\ntwo"), 200);
    EXPECT_EQ(r.drawer.GetLines().size(), 2u);
}

}  // namespace
