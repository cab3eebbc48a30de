// The renderer's input language: entities, tokens, tags, attributes, style rules, sizes, colours.

#include "RenderedHtml.h"
#include "widgets/CPPHtmlDrawer.h"
#include "widgets/HtmlColours.h"
#include "widgets/HtmlEntities.h"
#include "widgets/HtmlSizes.h"
#include "widgets/HtmlStyleSheet.h"
#include "widgets/HtmlTags.h"

#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <string>

#include <climits>

namespace {

// What the renderer draws for a markup text, as one string.
std::u16string DrawnText(std::u16string_view markup, FixedMetricSurface* out = nullptr)
{
    // The area is 400 pixels wide; the surface is assigned out before r is destroyed, so the
    // caller keeps every record.
    RenderedHtml r(markup, 400);
    if (out)
        *out = r.surface;
    return r.surface.AllText();
}

struct PrepareCase {
    // Text as PrepareHtmlText returns it, with entities replaced and control characters turned
    // into tags.
    std::u16string input;
    std::u16string prepared;
};

class PrepareTextTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTextTest, ReplacesEntitiesInMapOrder)
{
    EXPECT_EQ(PrepareHtmlText(GetParam().input), GetParam().prepared);
}

// Each entity gets one sweep, &amp; before the others, so "&amp;lt;" becomes "&lt;" and then "<<",
// the renderer's literal less-than, while &gt; becomes a bare ">". A replaced "&" is not read
// again in the same sweep, so "&amp;amp;" keeps one "&amp;". Upper-case and unknown names stay; CR
// LF becomes <br>, a tab <t>, and a lone carriage return disappears.
INSTANTIATE_TEST_SUITE_P(Entities, PrepareTextTest,
                         ::testing::Values(PrepareCase{u"&amp;lt;", u"<<"},  // the ampersand forms a later entity
                                           PrepareCase{u"&amp;gt;", u">"}, PrepareCase{u"&amp;bull;", u"\u2022"},
                                           PrepareCase{u"&amp;amp;", u"&amp;"},  // one sweep per entity
                                           PrepareCase{u"&lt;b&gt;", u"<<b>"},
                                           PrepareCase{u"&quot;&nbsp;&copy;&reg;&trade;&euro;&pound;&para;&iquest;",
                                                       u"\" \u00A9\u00AE\u2122\u20AC\u00A3\u00B6\u00BF"},
                                           PrepareCase{u"&AMP; &unknown; &", u"&AMP; &unknown; &"},
                                           PrepareCase{u"a\r\nb\tc", u"a<br>b<t>c"}, PrepareCase{u"\r\r", u""}));

TEST(PrepareText, WithoutLineBreakConversionDropsLineFeedsAndTabs)
{
    // With false, the line feed and tab are removed instead of converted, and the carriage return
    // is dropped as before.
    EXPECT_EQ(PrepareHtmlText(u"a\r\nb\tc", false), u"abc");
}

struct DrawnCase {
    std::u16string markup;
    std::u16string drawn;
};

class DrawnTextTest : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnTextTest, DrawsTheTextOfTheMarkup)
{
    EXPECT_EQ(DrawnText(GetParam().markup), GetParam().drawn);
}

// A doubled "<" draws one "<", and a known tag with attributes draws nothing of itself. An
// unterminated tag swallows the rest of the text. Unknown and upper-case tags vanish while their
// content is drawn, and prepared entities draw their characters.
INSTANTIATE_TEST_SUITE_P(Tokens, DrawnTextTest,
                         ::testing::Values(DrawnCase{u"&amp;lt;", u"<"}, DrawnCase{u"a<<b", u"a<b"},
                                           DrawnCase{u"a<b x>c</b>", u"ac"},  // "<b" opens a bold tag
                                           DrawnCase{u"a<bc", u"a"},          // a tag without its end runs out
                                           DrawnCase{u"a<foo bar=1>b</foo>", u"ab"},
                                           DrawnCase{u"a<BR>b<B>c</B>", u"abc"},  // tags are lower case only
                                           DrawnCase{u"x &lt;y&gt; &amp; z", u"x <y> & z"}));

TEST(HtmlTokens, UpperCaseBreakIsNotALineBreak)
{
    FixedMetricSurface surface;
    CPPHtmlDrawer drawer(FixedSysColor);
    DrawSize size;
    // The drawer is used directly: MeasureHtml lays out the text and writes the size through the
    // pointer.
    drawer.MeasureHtml(surface, u"ab<BR>cd", &size);
    EXPECT_EQ(drawer.GetLines().size(), 1u);
    // One line of four characters measures 33 x 17.
    EXPECT_EQ(size, (DrawSize{4 * 8 + 1, 16 + 1}));
}

TEST(HtmlTokens, TextOfOnlyCarriageReturnsMeasuresEmpty)
{
    FixedMetricSurface surface;
    CPPHtmlDrawer drawer(FixedSysColor);
    DrawSize size{5, 5};
    drawer.MeasureHtml(surface, u"\r\r\r", &size);
    // The preset size is overwritten, and text that prepares to nothing gets no one-pixel margin:
    // 0 x 0.
    EXPECT_EQ(size, (DrawSize{0, 0}));
}

struct AttributeCase {
    std::u16string tag;
    std::u16string name;
    // nullopt means the attribute is absent; an empty string means it is present without a value.
    std::optional<std::u16string> value;
};

class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeTest, ReadsQuotedAndBareValues)
{
    EXPECT_EQ(HtmlTagAttribute(GetParam().tag, GetParam().name), GetParam().value);
}

// Double or single quotes keep spaces and the other quote, and a bare value ends at whitespace.
// Spaces around "=" are skipped, names match case-sensitively, and an unclosed quote runs to the
// end.
INSTANTIATE_TEST_SUITE_P(Quoting, AttributeTest,
                         ::testing::Values(AttributeCase{u"a href=\"x y\" msg=z", u"href", u"x y"},
                                           AttributeCase{u"a href=\"x y\" msg=z", u"msg", u"z"},
                                           AttributeCase{u"a href='x\"y'", u"href", u"x\"y"},
                                           AttributeCase{u"a href=x y", u"href", u"x"},
                                           AttributeCase{u"a href  =  x", u"href", u"x"},
                                           AttributeCase{u"td nowrap width=3", u"nowrap", u""},
                                           AttributeCase{u"td nowrap width=3", u"width", u"3"},
                                           AttributeCase{u"a HREF=x", u"href", std::nullopt},
                                           AttributeCase{u"font color=\"red", u"color", u"red"},
                                           AttributeCase{u"br", u"x", std::nullopt}));

TEST(HtmlTags, CountAfterTheName)
{
    // The number after the name is the count; with none, or one that does not read as a number,
    // the count is 1.
    EXPECT_EQ(HtmlTagCount(u"br"), 1);
    EXPECT_EQ(HtmlTagCount(u"br 3"), 3);
    EXPECT_EQ(HtmlTagCount(u"t 2"), 2);
    EXPECT_EQ(HtmlTagCount(u"br x"), 1);
}

TEST(HtmlTags, NamesAreCaseSensitive)
{
    // Aliases share one tag: "middle" is the vertical-centre tag and "em" italic.
    EXPECT_EQ(FindHtmlTag(u"br"), TAG_NEWLINE);
    EXPECT_EQ(FindHtmlTag(u"BR"), TAG_NONE);
    EXPECT_EQ(FindHtmlTag(u"middle"), TAG_VCENTER);
    EXPECT_EQ(FindHtmlTag(u"em"), TAG_ITALIC);
    EXPECT_EQ(FindHtmlTag(u"marquee"), TAG_NONE);
}

TEST(HtmlStyleSheet, ALaterRuleForTheSameSelectorReplacesTheEarlier)
{
    HtmlStyleSheet sheet;
    sheet.Set(u"P {color:red}\r\nbody{color:green}\r\np { color:blue }\r\n");
    // Bodies are kept verbatim, inner spaces included; Find("p") returns the last of the P and p
    // rules, while Find("P") finds nothing, so the lookup does not fold capitals in its argument.
    EXPECT_EQ(sheet.Find(u"p"), std::optional<std::u16string>(u" color:blue "));
    EXPECT_EQ(sheet.Find(u"body"), std::optional<std::u16string>(u"color:green"));
    EXPECT_FALSE(sheet.Find(u"P").has_value());
    EXPECT_FALSE(sheet.Find(u"h1").has_value());
}

TEST(HtmlStyleSheet, DrawnTextTakesTheSecondRule)
{
    // Text outside the span takes the second body rule, green, and the span's class rule gives
    // blue; "c" is green again once the span closes.
    RenderedHtml r(u"a<span class=x>b</span>c", 100, 0, u"body {color:red}\r\nbody {color:#00ff00}\r\n.x {color:blue}");
    ASSERT_EQ(r.surface.texts.size(), 3u);
    EXPECT_EQ(r.Text(0).colour, RGB(0, 255, 0));
    EXPECT_EQ(r.Text(1).colour, RGB(0, 0, 255));
    EXPECT_EQ(r.Text(2).colour, RGB(0, 255, 0));
}

TEST(HtmlStyleSheet, DefaultSheetColoursLinksAndCode)
{
    FixedMetricSurface surface;
    // No sheet is given, so the drawer's default sheet sets the code, link and h2 colours.
    DrawnText(u"<code>c</code><a href=http://x>l</a><h2>h</h2>", &surface);
    ASSERT_EQ(surface.texts.size(), 3u);
    EXPECT_EQ(surface.texts[0].colour, RGB(0x99, 0, 0));
    EXPECT_EQ(surface.texts[1].colour, RGB(0, 0, 255));
    EXPECT_EQ(surface.texts[2].colour, RGB(0xff, 0x99, 0));
}

struct SizeCase {
    std::u16string value;
    // The value an empty size keeps and that percentages are taken of.
    int current;
    // Reads the value as a font size, where a bare number means something else: 3 gives 12 as a
    // font and 3 otherwise.
    bool font;
    int expected;
};

class SizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTest, ReadsEveryUnit)
{
    const SizeContext context{8, 16, 96};  // x height, character height, pixels per inch
    EXPECT_EQ(ParseHtmlSize(GetParam().value, GetParam().current, context, GetParam().font), GetParam().expected)
        << std::string(GetParam().value.begin(), GetParam().value.end());
}

// With an x height of 8, a character height of 16 and 96 pixels per inch: 50% of 20 is 10, and 65%
// of 16 is 10.4, cut to 10; a sign is ignored; 2ex = 16, 2em = 32, 1in = 96; 1cm = 96 / 2.54 =
// 37.8, cut to 37, like 10mm; 12pt = 12 x 96 / 72 = 16, as is 1pc; 0x10 is hex 16. Bare font sizes
// 1, 3 and 7 give 8, 12 and 36, 8 gives 8, and 0 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Units, SizeTest,
    ::testing::Values(SizeCase{u"", 7, false, 7}, SizeCase{u"50%", 20, false, 10}, SizeCase{u"65%", 16, true, 10},
                      SizeCase{u"10px", 0, false, 10}, SizeCase{u"+10px", 0, false, 10},
                      SizeCase{u"-10px", 0, false, 10}, SizeCase{u"2ex", 0, false, 16}, SizeCase{u"2em", 0, false, 32},
                      SizeCase{u"1in", 0, false, 96}, SizeCase{u"1cm", 0, false, 37}, SizeCase{u"10mm", 0, false, 37},
                      SizeCase{u"12pt", 0, true, 16}, SizeCase{u"1pc", 0, false, 16}, SizeCase{u"0x10", 0, false, 16},
                      SizeCase{u"3", 0, true, 12}, SizeCase{u"3", 0, false, 3}, SizeCase{u"1", 0, true, 8},
                      SizeCase{u"7", 0, true, 36}, SizeCase{u"8", 0, true, 8}, SizeCase{u"0", 5, true, 0}));

// "1.5em" is one and a half characters in every language: the user's locale may write a decimal
// comma (Vietnamese does), and the C library's reading of numbers follows it (here the locale of
// this thread, as the program's whole locale would be).
TEST(HtmlSizes, NumbersAreReadWithADecimalPointWhateverTheLocale)
{
    const TempFolder locales;
    // localedef builds the vi_VN locale into the temporary folder, so the test does not depend on
    // the locales the machine has installed.
    ASSERT_EQ(kestrum::test::Run("/usr/bin/localedef",
                                 {"-i", "vi_VN", "-f", "UTF-8", (locales.path() / "vi_VN.UTF-8").string()}),
              0);
    // LOCPATH makes newlocale look for the locale in that folder.
    const ScopedEnv path("LOCPATH", locales.path().string());
    const locale_t vietnamese = ::newlocale(LC_NUMERIC_MASK, "vi_VN.UTF-8", nullptr);
    ASSERT_TRUE(vietnamese);
    // uselocale switches only this thread and returns the previous locale, which is restored right
    // after parsing so that the checks below run under it.
    const locale_t before = ::uselocale(vietnamese);
    const SizeContext context{8, 16, 96};
    const int em = ParseHtmlSize(u"1.5em", 0, context, false);
    const int pt = ParseHtmlSize(u"10.5pt", 0, context, true);
    ::uselocale(before);
    // This checks that the locale really writes a comma; without one the test would show nothing.
    EXPECT_STREQ(::nl_langinfo_l(RADIXCHAR, vietnamese), ",");
    ::freelocale(vietnamese);
    // 1.5 x 16 = 24 and 10.5 x 96 / 72 = 14; reading only the "1" or the "10" before the point
    // would give 16 and 13.
    EXPECT_EQ(em, 24);
    EXPECT_EQ(pt, 14);
}

// Sizes from markup stay between 0 and a screen, however large or odd the number written.
INSTANTIATE_TEST_SUITE_P(Bounded, SizeTest,
                         ::testing::Values(SizeCase{u"20000", 0, false, kMaxHtmlSize},
                                           SizeCase{u"99999999999px", 0, false, kMaxHtmlSize},
                                           SizeCase{u"1e40pt", 0, false, kMaxHtmlSize},
                                           SizeCase{u"4294967297", 0, false, kMaxHtmlSize},
                                           SizeCase{u"0xFFFFFFFFFFFFFFFFFF", 0, false, kMaxHtmlSize},
                                           SizeCase{u"99999999999999999999%", 4000, false, kMaxHtmlSize},
                                           SizeCase{u"300%", 4000, false, kMaxHtmlSize},
                                           SizeCase{u"-50%", 20, false, 0}, SizeCase{u"nanpx", 9, false, 0},
                                           SizeCase{u"-4096px", 0, false, 4096}, SizeCase{u"3", 0, true, 12}));

TEST(HtmlNumbers, ResourceIdsAndIndexesAreNumbersNotSizes)
{
    // Unlike sizes, numbers are not held to a screen: decimal and hex read alike, overflow stops
    // at INT_MAX, and text that is no number gives 0.
    EXPECT_EQ(ParseHtmlNumber(u"32513"), 32513);
    EXPECT_EQ(ParseHtmlNumber(u"0x7F01"), 32513);
    EXPECT_EQ(ParseHtmlNumber(u"99999999999999999999999"), INT_MAX);
    EXPECT_EQ(ParseHtmlNumber(u"x"), 0);
}

struct ColourCase {
    std::u16string value;
    COLORREF expected;
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

// A current colour that no case produces, so a kept colour shows.
constexpr COLORREF kCurrent = RGB(1, 2, 3);

TEST_P(ColourTest, ReadsHexNumbersAndNames)
{
    const auto names = BuildHtmlColourMap(FixedSysColor);
    EXPECT_EQ(ParseHtmlColour(GetParam().value, kCurrent, names), GetParam().expected)
        << std::string(GetParam().value.begin(), GetParam().value.end());
}

// #rrggbb reads in either case, while other lengths or non-hex digits keep the current colour. A
// bare number is taken as a COLORREF with red in the low byte, so 255 is red and 0xff0000 blue,
// and a leading 0 reads octal. Only spellings in the map match: lightgrey and slategray, not
// lightgray or grey. System names go through FixedSysColor, which here gives the grey level of the
// index.
INSTANTIATE_TEST_SUITE_P(
    Values, ColourTest,
    ::testing::Values(ColourCase{u"#ff9900", RGB(255, 0x99, 0)}, ColourCase{u"#FF9900", RGB(255, 0x99, 0)},
                      ColourCase{u"#ff990", kCurrent},  // five digits keep the colour
                      ColourCase{u"#ff99000", kCurrent}, ColourCase{u"#gg9900", kCurrent}, ColourCase{u"", kCurrent},
                      ColourCase{u"255", RGB(255, 0, 0)},                              // a number is a COLORREF: red
                      ColourCase{u"0xff0000", RGB(0, 0, 255)}, ColourCase{u"010", 8},  // octal
                      ColourCase{u"red", RGB(255, 0, 0)}, ColourCase{u"darkseagreen", RGB(143, 188, 139)},
                      ColourCase{u"lightgrey", RGB(211, 211, 211)}, ColourCase{u"lightgray", kCurrent},
                      ColourCase{u"grey", kCurrent}, ColourCase{u"slategray", RGB(112, 128, 144)},
                      ColourCase{u"nosuchcolour", kCurrent},
                      ColourCase{u"buttonface", RGB(15, 15, 15)},  // COLOR_BTNFACE
                      ColourCase{u"infobackground", RGB(24, 24, 24)}, ColourCase{u"windowtext", RGB(8, 8, 8)}));

TEST(HtmlColours, MapHoldsTheCssKeywordsAndTheSystemNames)
{
    // The count is exact, so adding a name to the map or removing one changes it.
    EXPECT_EQ(BuildHtmlColourMap(FixedSysColor).size(), 140u + 28u);
}

TEST(HtmlColours, FiveDigitColourKeepsTheTextColour)
{
    FixedMetricSurface surface;
    // The five-digit colour leaves the colour in effect before the tag, black here; the six-digit
    // one applies.
    DrawnText(u"<font color=#ff000>a</font><font color=#ff0000>b</font>", &surface);
    ASSERT_EQ(surface.texts.size(), 2u);
    EXPECT_EQ(surface.texts[0].colour, RGB(0, 0, 0));
    EXPECT_EQ(surface.texts[1].colour, RGB(255, 0, 0));
}

TEST(HtmlColours, ColoursSwitchedOffDrawInTheGreyedColour)
{
    FixedMetricSurface surface;
    CPPHtmlDrawer drawer(FixedSysColor);
    // With text colours off, the font colour is ignored and the text takes system colour
    // COLOR_BTNSHADOW, which on this surface is the grey level of that index.
    drawer.EnableTextColours(false);
    DrawSize size;
    drawer.MeasureHtml(surface, u"<font color=red>a</font>", &size);
    // The text is measured first and then drawn into a 100 x 100 rectangle.
    drawer.Draw(surface, {0, 0, 100, 100});
    ASSERT_EQ(surface.texts.size(), 1u);
    EXPECT_EQ(surface.texts[0].colour, RGB(COLOR_BTNSHADOW, COLOR_BTNSHADOW, COLOR_BTNSHADOW));
}

TEST(HtmlDeclarations, PropertiesChangeTheStyle)
{
    const auto names = BuildHtmlColourMap(FixedSysColor);
    StyleContext context;
    // The context only points at the map, which must outlive the calls.
    context.colours = &names;
    PPTextStyle style;
    // Property names and values match in any case, text-decoration takes a comma list, and a
    // background colour also sets nBkMode to 2.
    ApplyHtmlDeclarations(u"COLOR: Red; font-weight:bold; text-decoration: underline, overline; "
                          u"text-align:right; vertical-align:middle; background-color:#000080",
                          style, context);
    EXPECT_EQ(style.crText, RGB(255, 0, 0));
    EXPECT_EQ(style.nWeight, 700);
    EXPECT_TRUE(style.bUnderline);
    EXPECT_TRUE(style.bOverline);
    EXPECT_EQ(style.nHorzAlign, ALIGN_RIGHT);
    EXPECT_EQ(style.nVertAlign, ALIGN_VCENTER);
    EXPECT_EQ(style.nBkMode, 2);
    EXPECT_EQ(style.crBkgnd, RGB(0, 0, 0x80));

    // none clears the underline, an unknown alignment keeps the last one, and a border style given
    // without a width gets 1.
    ApplyHtmlDeclarations(u"text-decoration:none; text-align:sideways; border-style:dashed", style, context);
    EXPECT_FALSE(style.bUnderline);
    EXPECT_EQ(style.nHorzAlign, ALIGN_RIGHT);  // unknown values keep the alignment
    EXPECT_EQ(style.nBorderStyle, 2);
    EXPECT_EQ(style.nBorderWidth, 1);  // a style without width gets one pixel

    // A zero width switches the border style back off.
    ApplyHtmlDeclarations(u"border-width:0", style, context);
    EXPECT_EQ(style.nBorderStyle, 0);
}

TEST(HtmlDeclarations, FontStyleLettersSwitchProperties)
{
    FixedMetricSurface surface;
    // Overline drawn 1 pixel thick at normal weight, 2 pixels when bold.
    DrawnText(u"<font style=o>a</font><font style=bo>b</font><font style=o-o>c</font>", &surface);
    ASSERT_EQ(surface.lines.size(), 2u);
    EXPECT_EQ(surface.lines[0].width, 1);
    EXPECT_EQ(surface.lines[1].width, 2);
}

}  // namespace
