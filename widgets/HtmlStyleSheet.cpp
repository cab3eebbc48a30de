/*
 * Parses CSS-like sheet text into a selector map and applies declaration strings to a PPTextStyle.
 * HtmlStyleSheet::Set splits the text into "selector { declarations }" rules keyed by trimmed
 * lower-case selector. Find returns the raw declaration text, which ApplyHtmlDeclarations
 * lower-cases, splits into property:value pairs and writes into the style one field at a time.
 * Sizes go through ParseHtmlSize with the context's SizeContext. Colours go through
 * ResolveHtmlColour, which uses the context's colour map and its greyed mode. Declarations are
 * applied in order, so a later one overwrites an earlier one.
 */
#include "widgets/HtmlStyleSheet.h"

#include <algorithm>

namespace {

// Strips only space, tab, CR and LF.
std::u16string_view Trim(std::u16string_view s)
{
    const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII capitals only; other characters are copied unchanged.
std::u16string Lower(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

}  // namespace

std::u16string DefaultHtmlStyleSheet()
{
    static const char16_t* const kRules[] = {
        u"body {font-size: 10pt; color:black; font-family:Verdana}",
        u"p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
        u"h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}",
        u"h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
        u"h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}",
        u"h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
        u"h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
        u"h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}",
        u"pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
        u"code {color:#990000; font-family:Arial}",
        u"a:link {text-decoration:none; color:blue}",
        u"a:hover {text-decoration:underline; color:blue}",
        u"sub {font-size:65%; vertical-align:bottom}",
        u"sup {font-size:65%; vertical-align:top}",
        u"big {font-size:125%}",
        u"small {font-size:75%}",
        u".cpp-comment {color:green; font-style:italic}",
    };
    std::u16string sheet;
    // Each rule ends with "\r\n". Set trims whitespace around selectors, so these breaks do not
    // change the parsed rules.
    for (const char16_t* rule : kRules) {
        sheet += rule;
        sheet += u"\r\n";
    }
    return sheet;
}

void HtmlStyleSheet::Set(std::u16string_view text)
{
    // Rules from an earlier call are discarded, so Set replaces the whole sheet.
    m_rules.clear();
    size_t pos = 0;
    // Trace for "H1 {color:red} p{x}": selector "h1" gets "color:red", pos moves past the '}',
    // then selector "p" gets "x". A rule with no closing brace takes the rest of the text. Text
    // after the last '}' with no '{' is ignored.
    while (pos < text.size()) {
        const size_t open = text.find(u'{', pos);
        if (open == std::u16string_view::npos)
            break;
        const size_t close = text.find(u'}', open + 1);
        const size_t end = close == std::u16string_view::npos ? text.size() : close;
        const std::u16string selector = Lower(Trim(text.substr(pos, open - pos)));
        // An empty selector (a bare "{...}") is skipped, but its braces are still consumed.
        if (!selector.empty())
            m_rules[selector] = std::u16string(text.substr(open + 1, end - open - 1));
        pos = close == std::u16string_view::npos ? text.size() : close + 1;
    }
}

std::optional<std::u16string> HtmlStyleSheet::Find(std::u16string_view selector) const
{
    // The lookup is exact. Set stored lower-case selectors, so a mixed-case selector passed here
    // finds nothing.
    const auto it = m_rules.find(std::u16string(selector));
    if (it == m_rules.end())
        return std::nullopt;
    return it->second;
}

COLORREF ResolveHtmlColour(std::u16string_view value, COLORREF current, const StyleContext& context)
{
    // Without a colour map, names find nothing and keep `current`, while "#" and numeric values
    // still parse.
    static const std::map<std::u16string, COLORREF> kNone;
    const COLORREF colour = ParseHtmlColour(value, current, context.colours ? *context.colours : kNone);
    // While colours are off, any non-empty value gives `greyed`, even one that did not parse. An
    // empty value keeps `current`.
    if (!context.coloursEnabled && !value.empty())
        return context.greyed;
    return colour;
}

int ParseFillEffect(std::u16string_view value, int current, const StyleContext& context)
{
    // Only "transparent" maps to a negative number. Names are matched after ASCII lower-casing.
    static const std::map<std::u16string_view, int> kEffects = {
        {u"transparent", -1}, {u"solid", 0},      {u"hgradient", 1},  {u"vgradient", 2}, {u"hcgradient", 3},
        {u"vcgradient", 4},   {u"3hgradient", 5}, {u"3vgradient", 6}, {u"noise", 7},     {u"diagshade", 8},
        {u"hshade", 9},       {u"vshade", 10},    {u"hbump", 11},     {u"vbump", 12},    {u"softbump", 13},
        {u"hardbump", 14},    {u"metal", 15},
    };
    const std::u16string key = Lower(value);
    const auto it = kEffects.find(key);
    if (it != kEffects.end())
        return it->second;
    // Anything else, numeric text included, is read as a size, so any non-empty value ends up
    // between 0 and kMaxHtmlSize.
    return ParseHtmlSize(value, current, context.sizes);
}

void ApplyHtmlDeclarations(std::u16string_view declarations, PPTextStyle& style, const StyleContext& context)
{
    // The whole text is lower-cased up front, values included. Every value comparison below can
    // therefore be exact, and a font-family is stored in lower case.
    const std::u16string text = Lower(declarations);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t colon = text.find(u':', pos);
        if (colon == std::u16string::npos)
            break;
        // A missing ';' ends the declaration at the end of the text; pos then moves past the end
        // and the loop stops. Text after the last ';' that has no ':' is ignored.
        const size_t semicolon = std::min(text.find(u';', colon + 1), text.size());
        const std::u16string_view property = Trim(std::u16string_view(text).substr(pos, colon - pos));
        const std::u16string_view value = Trim(std::u16string_view(text).substr(colon + 1, semicolon - colon - 1));
        pos = semicolon + 1;

        // Unknown properties fall through every branch and are ignored.
        if (property == u"font-size") {
            // Example with current size 10: "65%" gives 7, "3" gives 12 from the font scale, and
            // "12pt" at 96 dpi gives 16.
            style.nSizeFont = ParseHtmlSize(value, style.nSizeFont, context.sizes, true);
        } else if (property == u"font-family") {
            // Quotes are kept: the default sheet's font-family:"Courier" stores the name with its
            // quote marks, in lower case.
            if (!value.empty())
                style.sFaceFont = std::u16string(value);
        } else if (property == u"font-style") {
            if (value == u"normal")
                style.bItalic = false;
            else if (value == u"italic" || value == u"oblique")
                style.bItalic = true;
        } else if (property == u"font-weight") {
            // A numeric weight goes through ParseHtmlSize. "600" has no known unit, so
            // ParseHtmlNumber reads it as 600. Values above kMaxHtmlSize are cut to that limit.
            if (value.empty() || value == u"normal")
                style.nWeight = 400;
            else if (value == u"bold")
                style.nWeight = 700;
            else if (value == u"bolder")
                style.nWeight = 900;
            else if (value == u"lighter")
                style.nWeight = 100;
            else
                style.nWeight = ParseHtmlSize(value, style.nWeight, context.sizes);
        } else if (property == u"text-align") {
            // An empty value resets to left. An unrecognised value such as "justify" leaves the
            // alignment unchanged, and the same holds for the other keyword properties below.
            if (value.empty() || value == u"left")
                style.nHorzAlign = ALIGN_LEFT;
            else if (value == u"center")
                style.nHorzAlign = ALIGN_CENTER;
            else if (value == u"right")
                style.nHorzAlign = ALIGN_RIGHT;
        } else if (property == u"text-transform") {
            if (value.empty() || value == u"none")
                style.nTextTransform = 0;
            else if (value == u"uppercase")
                style.nTextTransform = 1;
            else if (value == u"lowercase")
                style.nTextTransform = 2;
            else if (value == u"capitalize")
                style.nTextTransform = 3;
        } else if (property == u"color") {
            style.crText = ResolveHtmlColour(value, style.crText, context);
        } else if (property == u"background-color") {
            // Only "transparent" sets mode 1, and it keeps crBkgnd as it was. Any other value,
            // even an unknown name, sets mode 2 and resolves the colour against the current one.
            if (value == u"transparent") {
                style.nBkMode = 1;
            } else {
                style.nBkMode = 2;
                style.crBkgnd = ResolveHtmlColour(value, style.crBkgnd, context);
            }
        } else if (property == u"text-decoration") {
            // Words are split on commas and spaces and applied in order. "none underline" ends
            // with only the underline set, and "underline none" ends with nothing set. Empty words
            // from doubled separators match nothing.
            size_t w = 0;
            while (w < value.size()) {
                const size_t e = std::min(value.find_first_of(u", ", w), value.size());
                const std::u16string_view word = value.substr(w, e - w);
                if (word == u"none")
                    style.bUnderline = style.bStrikeOut = style.bOverline = false;
                else if (word == u"underline")
                    style.bUnderline = true;
                else if (word == u"line-through")
                    style.bStrikeOut = true;
                else if (word == u"overline")
                    style.bOverline = true;
                w = e + 1;
            }
        } else if (property == u"vertical-align") {
            if (value.empty() || value == u"baseline")
                style.nVertAlign = ALIGN_BASELINE;
            else if (value == u"middle" || value == u"vcenter")
                style.nVertAlign = ALIGN_VCENTER;
            else if (value == u"top")
                style.nVertAlign = ALIGN_TOP;
            else if (value == u"bottom")
                style.nVertAlign = ALIGN_BOTTOM;
        } else if (property == u"border-color") {
            // One value sets both border colours. Each colour falls back to its own current value
            // if the value does not parse.
            style.crBorderLight = ResolveHtmlColour(value, style.crBorderLight, context);
            style.crBorderDark = ResolveHtmlColour(value, style.crBorderDark, context);
        } else if (property == u"border-width" || property == u"size") {
            // Example with width 4: "thin" gives MulDiv(4, 75, 100) = 3, "thick" gives 5, and
            // "medium" keeps 4.
            if (value == u"thin")
                style.nBorderWidth = MulDiv(style.nBorderWidth, 75, 100);
            else if (value == u"thick")
                style.nBorderWidth = MulDiv(style.nBorderWidth, 125, 100);
            else if (value != u"medium")
                style.nBorderWidth = ParseHtmlSize(value, style.nBorderWidth, context.sizes);
            // Width and style are kept consistent. A zero width turns the border off, and a
            // non-zero width switches a border that was off to style 1.
            if (style.nBorderWidth == 0)
                style.nBorderStyle = 0;
            else if (style.nBorderStyle == 0)
                style.nBorderStyle = 1;
        } else if (property == u"border-style") {
            if (value.empty() || value == u"none")
                style.nBorderStyle = 0;
            else if (value == u"solid")
                style.nBorderStyle = 1;
            else if (value == u"dashed")
                style.nBorderStyle = 2;
            else if (value == u"dotted")
                style.nBorderStyle = 3;
            else if (value == u"double")
                style.nBorderStyle = 6;
            // The reverse rule applies here: switching a style on while the width is 0 gives the
            // border a width of 1. An unrecognised style keeps the old one.
            if (style.nBorderStyle != 0 && style.nBorderWidth == 0)
                style.nBorderWidth = 1;
        } else if (property == u"margin") {
            // Only a single size is read. In "5px 10px" the last two letters give the unit "px",
            // and the leading number 5 is taken.
            style.nMargin = ParseHtmlSize(value, style.nMargin, context.sizes);
        } else if (property == u"padding") {
            style.nPadding = ParseHtmlSize(value, style.nPadding, context.sizes);
        }
    }
}
