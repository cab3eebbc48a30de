// The HTML renderer's entry points and its text pass: styles, lines, words and rules. Tables,
// pictures and links have files of their own (CPPHtmlDrawerTables, -Images, -Links).

#include "widgets/CPPHtmlDrawer.h"

#include "platform/ui/QtDrawSurface.h"
#include "widgets/HtmlEntities.h"
#include "widgets/HtmlTags.h"

#include <algorithm>
#include <cwctype>

namespace {

// Characters after which HandleText may end a line. The break falls after the character, so a
// hyphen or closing bracket stays on the first line.
bool IsBreakChar(char16_t c)
{
    switch (c) {
    case u' ':
    case u'-':
    case u'.':
    case u',':
    case u'!':
    case u':':
    case u';':
    case u')':
    case u'}':
    case u']':
    case u'?': return true;
    default: return false;
    }
}

// Counts only plain spaces; the per-line total is what justification spreads the free width over.
int CountSpaces(std::u16string_view s)
{
    return static_cast<int>(std::count(s.begin(), s.end(), u' '));
}

std::u16string_view TrimRightSpaces(std::u16string_view s)
{
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return s;
}

std::u16string_view TrimLeftSpaces(std::u16string_view s)
{
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    return s;
}

// Tags that save the style when opened and restore it through PopStyle when closed. A closing form
// of any other tag is ignored.
bool IsStyleTag(HtmlTagId id)
{
    switch (id) {
    case TAG_BOLD:
    case TAG_ITALIC:
    case TAG_UNDERLINE:
    case TAG_STRIKEOUT:
    case TAG_FONT:
    case TAG_LEFT:
    case TAG_CENTER:
    case TAG_RIGHT:
    case TAG_JUSTIFY:
    case TAG_BASELINE:
    case TAG_TOP:
    case TAG_VCENTER:
    case TAG_BOTTOM:
    case TAG_NEWSTYLE:
    case TAG_SPAN:
    case TAG_HYPERLINK: return true;
    default: return false;
    }
}

}  // namespace

// Without a colour lookup, the Qt system colours fill the named colour map and the greyed colour.
// The default style sheet is loaded last.
CPPHtmlDrawer::CPPHtmlDrawer(SysColorFn sysColor)
{
    if (!sysColor)
        sysColor = QtSysColor;
    m_colours = BuildHtmlColourMap(sysColor);
    m_crGreyed = sysColor(COLOR_BTNSHADOW);
    SetCssStyles();
}

void CPPHtmlDrawer::SetCssStyles(const char16_t* css)
{
    m_styleSheet.Set(css ? std::u16string_view(css) : std::u16string_view(DefaultHtmlStyleSheet()));
}

// Bundles the metrics from the last GetTextMetrics call with the colour settings for size and
// colour parsing. With no surface yet, 96 pixels per logical inch is assumed.
StyleContext CPPHtmlDrawer::Context() const
{
    StyleContext c;
    c.sizes.xHeight = m_tm.xHeight;
    c.sizes.charHeight = m_tm.height;
    c.sizes.logPixelsY = m_dc ? m_dc->LogPixelsY() : 96;
    c.colours = &m_colours;
    c.coloursEnabled = m_bEnableColours;
    c.greyed = m_crGreyed;
    return c;
}

// A selector the sheet lacks leaves the style unchanged.
void CPPHtmlDrawer::ApplyRule(PPTextStyle& style, std::u16string_view selector) const
{
    if (const auto rule = m_styleSheet.Find(selector))
        ApplyHtmlDeclarations(*rule, style, Context());
}

void CPPHtmlDrawer::SelectStyle()
{
    // Every text is drawn in the surface's one plain font; only colours and background change.
    m_dc->SetTextColor(m_style.crText);
    m_dc->SetBkMode(m_style.nBkMode);
    m_dc->SetBkColor(m_style.crBkgnd);
}

// Saves the current style under the tag name before the caller changes it.
void CPPHtmlDrawer::PushStyle(std::u16string_view tag)
{
    m_stack.emplace_back(std::u16string(tag), m_style);
    m_style.strTag = std::u16string(tag);
}

void CPPHtmlDrawer::PopStyle(std::u16string_view tag)
{
    // Only a closing tag that matches the innermost saved tag restores a style. With <b><i>, a
    // </b> is ignored and bold and italic both stay.
    if (m_stack.empty() || m_stack.back().first != tag)
        return;
    m_style = std::move(m_stack.back().second);
    m_stack.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Entry points

void CPPHtmlDrawer::MeasureHtml(DrawSurface& dc, std::u16string_view text, DrawSize* size)
{
    m_dc = &dc;
    dc.SetTextJustification(0, 0);
    // Draw reuses m_csHtmlText, m_arrLines and m_arrTables as left here, so MeasureHtml must run
    // before Draw for the same text.
    m_csHtmlText = PrepareHtmlText(text, m_bConvertLineBreaks);
    m_arrTables.clear();
    DrawSize result{0, 0};
    if (!m_csHtmlText.empty()) {
        m_nMode = kModeMeasure;
        // Bottom 0 puts no height limit on measuring. m_nMaxWidth becomes the wrap width, and 0 or
        // less turns wrapping off in HandleText.
        const DrawRect area{0, 0, m_nMaxWidth, 0};
        DrawHtml(&result, &area);
        // Text that measures to nothing is cleared, so a later Draw draws nothing.
        if (result.cx == 0 && result.cy == 0)
            m_csHtmlText.clear();
        if (m_nMaxWidth > 0 && result.cx > m_nMaxWidth)
            result.cx = m_nMaxWidth;
        // Whatever the markup asks for, what is shown stays within a screen.
        result.cx = std::clamp(result.cx, 0, kMaxHtmlSize);
        result.cy = std::clamp(result.cy, 0, kMaxHtmlSize);
        // One is added after clamping, so any non-empty text gives at least 1 by 1 and at most
        // kMaxHtmlSize + 1.
        ++result.cx;
        ++result.cy;
    }
    if (size)
        *size = result;
}

// Replays the lines and tables recorded by the last MeasureHtml into the given area.
void CPPHtmlDrawer::Draw(DrawSurface& dc, const DrawRect& area)
{
    m_dc = &dc;
    m_nMode = kModeDraw;
    DrawSize ignored;
    DrawHtml(&ignored, &area);
}

// Shared by both modes, but only measuring discards the recorded lines and tables; links, counters
// and the style stack restart on every pass. The surface's text colour, background colour and
// background mode are saved and restored around the pass. The style starts from the body rule.
void CPPHtmlDrawer::DrawHtml(DrawSize* size, const DrawRect* area)
{
    DrawSize result{0, 0};
    if (!m_dc || !area || m_csHtmlText.empty()) {
        if (size)
            *size = result;
        return;
    }
    if (m_nMode == kModeMeasure) {
        m_arrLines.clear();
        m_arrTables.clear();
    }
    m_arrLinks.clear();
    m_nCurLine = 0;
    m_nCurTable = 0;
    m_nCurLink = 0;
    m_stack.clear();

    const COLORREF oldText = m_dc->GetTextColor(), oldBack = m_dc->GetBkColor();
    const int oldMode = m_dc->GetBkMode();
    m_tm = m_dc->GetTextMetrics();
    m_style = PPTextStyle{};
    ApplyRule(m_style, u"body");
    SelectStyle();
    m_wrapWidth = m_nMaxWidth;
    m_drawArea = *area;

    result = DrawRuns(m_csHtmlText, *area);

    m_dc->SetTextJustification(0, 0);
    m_dc->SetTextColor(oldText);
    m_dc->SetBkColor(oldBack);
    m_dc->SetBkMode(oldMode);
    if (size)
        *size = result;
}

// Splits the text at outermost table tags. Text before, between and after tables goes to TextPass,
// and each outermost table, nested ones included, goes to TablePass. Each part's height moves
// area.top down so that parts stack. Example: a<table>…</table>b gives TextPass(a), TablePass,
// then TextPass(b).
DrawSize CPPHtmlDrawer::DrawRuns(std::u16string_view text, DrawRect area)
{
    DrawSize total{0, 0};
    auto add = [&](DrawSize s) {
        total.cx = std::max(total.cx, s.cx);
        // The total takes the widest part and the summed heights, bounded through 64-bit sums.
        total.cy = BoundedExtent(std::int64_t{total.cy} + s.cy);
        area.top = BoundedExtent(std::int64_t{area.top} + s.cy);
    };
    size_t runBegin = 0, tableBegin = 0, pos = 0;
    int depth = 0;
    HtmlToken token;
    while (NextHtmlToken(text, pos, token)) {
        pos = token.end;
        if (!token.isTag)
            continue;
        const std::u16string_view name = HtmlTagName(token.text);
        if (name == u"table") {
            if (depth++ == 0) {
                if (token.begin > runBegin)
                    add(TextPass(text.substr(runBegin, token.begin - runBegin), area));
                tableBegin = token.begin;
            }
        } else if (name == u"/table" && depth > 0) {
            if (--depth == 0) {
                add(TablePass(text.substr(tableBegin, token.end - tableBegin), area));
                runBegin = token.end;
            }
        }
    }
    if (depth > 0)  // a table without its end runs to the end of the text
        add(TablePass(text.substr(tableBegin), area));
    else if (runBegin < text.size())
        add(TextPass(text.substr(runBegin), area));
    return total;
}

// ---------------------------------------------------------------------------------------------
// Text pass

DrawSize CPPHtmlDrawer::TextPass(std::u16string_view run, const DrawRect& area)
{
    std::u16string text = u"<body>";
    text.append(run);
    text.append(u"</body>");

    // This run's lines start at firstLine, so the percentage pass below touches only them.
    const size_t firstLine = m_arrLines.size();
    m_y = area.top;
    m_runWidth = 0;
    StartLine(area);

    size_t pos = 0;
    HtmlToken token;
    while (NextHtmlToken(text, pos, token)) {
        pos = token.end;
        if (token.isTag)
            HandleTag(token.text, area);
        else if (!token.text.empty())
            HandleText(std::move(token.text), area);
    }
    // The last line is closed without the wrapped flag, so StartLine leaves a justified
    // paragraph's last line unstretched.
    if (m_lineContent)
        NewLine(1, area, false);

    if (m_nMode == kModeMeasure) {
        // Rules given as a percentage take that part of the widest line.
        int widest = 0;
        for (size_t i = firstLine; i < m_arrLines.size(); ++i)
            widest = std::max(widest, m_arrLines[i].nWidthLine);
        // Example: a 50-pixel line holding a 50% rule, with a widest line of 300, becomes 50 + 150
        // = 200 wide.
        for (size_t i = firstLine; i < m_arrLines.size(); ++i)
            if (m_arrLines[i].nAddPercentWidth > 0)
                m_arrLines[i].nWidthLine = BoundedExtent(std::int64_t{m_arrLines[i].nWidthLine}
                                                         + MulDiv(widest, m_arrLines[i].nAddPercentWidth, 100));
        m_runWidth = widest;
    }
    // The height is how far m_y moved. In draw mode the width comes from the replayed line
    // records.
    return {m_runWidth, m_y - area.top};
}

void CPPHtmlDrawer::StartLine(const DrawRect& area)
{
    m_lineContent = false;
    m_lineAscent = m_lineDescent = m_lineImage = m_lineMin = 0;
    m_used = 0;
    if (m_nMode == kModeMeasure) {
        m_line = HtmlLineRecord{};
        m_line.nHorzAlign = m_style.nHorzAlign;
        m_x = area.left;
        m_dc->SetTextJustification(0, 0);
    } else {
        m_line = m_nCurLine < m_arrLines.size() ? m_arrLines[m_nCurLine] : HtmlLineRecord{};
        const int free = area.Width() - m_line.nWidthLine;
        switch (m_line.nHorzAlign) {
        case ALIGN_CENTER: m_x = area.left + free / 2; break;
        case ALIGN_RIGHT: m_x = area.left + free; break;
        default: m_x = area.left; break;
        }
        if (m_line.nHorzAlign == ALIGN_JUSTIFY && m_line.bWrappedLine && m_line.nSpaces > 0 && free > 0)
            m_dc->SetTextJustification(free, m_line.nSpaces);
        else
            m_dc->SetTextJustification(0, 0);
    }
    m_lineStart = m_x;
}

// The height is the largest of text ascent plus descent, image height and rule minimum; an empty
// line uses the font height instead. A count above one advances that many line heights, and 0 or
// less advances one.
void CPPHtmlDrawer::NewLine(int count, const DrawRect& area, bool wrapped)
{
    if (m_nMode == kModeMeasure) {
        m_line.bWrappedLine = wrapped;
        int height = std::max({m_lineAscent + m_lineDescent, m_lineImage, m_lineMin});
        if (height == 0)
            height = m_tm.height;  // an empty line
        m_line.nHeightLine = height;
        m_line.nDescentLine = m_lineDescent;
        m_line.nWidthLine = BoundedExtent(std::int64_t{m_x} - area.left);
        m_arrLines.push_back(m_line);
    }
    ++m_nCurLine;
    m_runWidth = std::max(m_runWidth, m_line.nWidthLine);
    m_y = BoundedExtent(m_y + std::int64_t{std::max(1, count)} * m_line.nHeightLine);
    StartLine(area);
}

// Returns the top y of an item. Example: H 20, D 4 and ascent 13 put baseline text at m_y + 3, so
// its ascent ends on the baseline H - D from the top. Images sit with their bottom there. Bottom
// alignment puts text ascent, or an image's bottom, on the line's bottom.
int CPPHtmlDrawer::PlaceVertically(int height, bool text) const
{
    const int H = m_line.nHeightLine, D = m_line.nDescentLine;
    switch (m_style.nVertAlign) {
    case ALIGN_TOP: return m_y;
    case ALIGN_VCENTER: return m_y + (H - height) / 2;
    case ALIGN_BOTTOM: return text ? m_y + H - m_tm.ascent : m_y + H - height;
    default: return text ? m_y + H - m_tm.ascent - D : m_y + H - D - height;
    }
}

// Code 1 upper-cases and 2 lower-cases each UTF-16 unit. Code 3 capitalises ASCII lower-case
// letters only at the start or after a space. Other values leave the text unchanged.
std::u16string CPPHtmlDrawer::Transform(std::u16string text) const
{
    switch (m_style.nTextTransform) {
    case 1:
        for (auto& c : text)
            c = static_cast<char16_t>(std::towupper(c));
        break;
    case 2:
        for (auto& c : text)
            c = static_cast<char16_t>(std::towlower(c));
        break;
    case 3:
        for (size_t i = 0; i < text.size(); ++i)
            if ((i == 0 || text[i - 1] == u' ') && text[i] >= u'a' && text[i] <= u'z')
                text[i] = static_cast<char16_t>(text[i] - u'a' + u'A');
        break;
    default: break;
    }
    return text;
}

// Measuring only advances m_x and records spaces, ascent and descent. Drawing outputs the text,
// and the advance the surface returns may exceed the measured width once justification is set. The
// drawn box goes to AddLinkArea. m_used grows by the unjustified width in both modes, so wrapping
// decisions agree.
void CPPHtmlDrawer::OutputText(std::u16string_view text)
{
    if (text.empty())
        return;
    const int width = m_dc->GetTextExtent(text).cx;
    m_lineContent = true;
    if (m_nMode == kModeMeasure) {
        m_line.nSpaces += CountSpaces(text);
        m_lineAscent = std::max(m_lineAscent, m_tm.ascent);
        m_lineDescent = std::max(m_lineDescent, m_tm.descent);
        m_x = BoundedExtent(std::int64_t{m_x} + width);
    } else {
        SelectStyle();
        const int y = PlaceVertically(m_tm.height, true);
        const int advance = m_dc->TextOut(m_x, y, text);
        AddLinkArea({m_x, y, BoundedExtent(std::int64_t{m_x} + advance), y + m_tm.height});
        const int end = BoundedExtent(std::int64_t{m_x} + advance);
        if (m_style.bOverline)
            m_drawManager.DrawLine(*m_dc, m_x, y, end, y, m_style.crText, m_style.nWeight >= 700 ? 2 : 1);
        m_x = end;
    }
    m_used = BoundedExtent(std::int64_t{m_used} + width);
}

// Fits text into m_wrapWidth - m_used. Text that fits goes out whole. Otherwise the line breaks
// after the last break character whose left part, with trailing spaces trimmed, fits, and leading
// spaces of the rest are dropped. Example: room 50 and "hello world" 80 wide, "hello" 40: "hello"
// goes out and "world" starts a wrapped line.
void CPPHtmlDrawer::HandleText(std::u16string source, const DrawRect& area)
{
    const std::u16string text = Transform(std::move(source));
    std::u16string_view rest = text;
    while (!rest.empty()) {
        if (m_wrapWidth <= 0) {
            OutputText(rest);
            return;
        }
        const int room = m_wrapWidth - m_used;
        if (m_dc->GetTextExtent(rest).cx <= room) {
            OutputText(rest);
            return;
        }
        // The longest first part that ends at a break character and still fits.
        size_t split = 0;
        for (size_t i = rest.size(); i > 0; --i) {
            if (IsBreakChar(rest[i - 1]) && m_dc->GetTextExtent(TrimRightSpaces(rest.substr(0, i))).cx <= room) {
                split = i;
                break;
            }
        }
        if (split > 0) {
            OutputText(TrimRightSpaces(rest.substr(0, split)));
            rest = TrimLeftSpaces(rest.substr(split));
            NewLine(1, area, true);
            continue;
        }
        // A word is cut mid-way only at the start of an empty line. At least one character goes
        // out even when it alone is too wide, so the loop always progresses.
        if (m_used == 0 && !m_lineContent) {
            // Nothing fits at the start of a line: cut after the last character that fits.
            size_t cut = 1;
            while (cut < rest.size() && m_dc->GetTextExtent(rest.substr(0, cut + 1)).cx <= room)
                ++cut;
            OutputText(rest.substr(0, cut));
            rest = rest.substr(cut);
            NewLine(1, area, true);
            continue;
        }
        // On the next pass the line is empty, so the text then fits, breaks or is cut, and the
        // loop ends.
        NewLine(1, area, true);  // the whole token moves to the next line
    }
}

void CPPHtmlDrawer::AlignmentChanged()
{
    // An alignment given before anything stands on the line applies to that line.
    if (m_nMode == kModeMeasure && !m_lineContent)
        m_line.nHorzAlign = m_style.nHorzAlign;
}

void CPPHtmlDrawer::HandleTag(std::u16string_view tag, const DrawRect& area)
{
    const bool closing = !tag.empty() && tag[0] == u'/';
    const std::u16string_view body = closing ? tag.substr(1) : tag;
    const std::u16string_view name = HtmlTagName(body);
    const HtmlTagId id = FindHtmlTag(name);
    // Ids from TAG_TABLE on belong to TablePass, which is why they are ignored here along with
    // unknown tags.
    if (id == TAG_NONE || id >= TAG_TABLE)
        return;
    if (closing) {
        if (IsStyleTag(id)) {
            PopStyle(name);
            // Closing an alignment tag may restore the alignment of a line that is still empty.
            if (id >= TAG_LEFT && id <= TAG_JUSTIFY)
                AlignmentChanged();
        }
        return;
    }
    switch (id) {
    case TAG_BOLD:
        PushStyle(name);
        // Each nested bold doubles the weight up to 900: 400 becomes 800, then 900. The other
        // three styles toggle, so nesting italic twice turns it off.
        m_style.nWeight = std::min(900, m_style.nWeight * 2);
        break;
    case TAG_ITALIC:
        PushStyle(name);
        m_style.bItalic = !m_style.bItalic;
        break;
    case TAG_UNDERLINE:
        PushStyle(name);
        m_style.bUnderline = !m_style.bUnderline;
        break;
    case TAG_STRIKEOUT:
        PushStyle(name);
        m_style.bStrikeOut = !m_style.bStrikeOut;
        break;
    case TAG_FONT: HandleFontTag(name, body); break;
    case TAG_HLINE: HandleRule(body, area); break;
    case TAG_NEWLINE: NewLine(HtmlTagCount(body), area, false); break;
    case TAG_TABULATION: {
        // Moves to a 32-pixel stop counted from the area's left, count stops on. Example: offset
        // 40 with count 1 goes to 64, and with count 2 to 96. m_used grows by the same distance.
        const int count = std::max(1, HtmlTagCount(body));
        const std::int64_t offset = std::int64_t{m_x} - area.left;
        const int target = BoundedExtent(area.left + (offset / 32 + count) * 32);
        m_used = BoundedExtent(std::int64_t{m_used} + target - m_x);
        m_x = target;
        m_lineContent = true;
        break;
    }
    case TAG_LEFT:
    case TAG_CENTER:
    case TAG_RIGHT:
    case TAG_JUSTIFY:
        PushStyle(name);
        // The alignment value is the tag's offset from TAG_LEFT.
        m_style.nHorzAlign = id - TAG_LEFT;
        AlignmentChanged();
        break;
    case TAG_BASELINE:
        PushStyle(name);
        m_style.nVertAlign = ALIGN_BASELINE;
        break;
    case TAG_TOP:
        PushStyle(name);
        m_style.nVertAlign = ALIGN_TOP;
        break;
    case TAG_VCENTER:
        PushStyle(name);
        m_style.nVertAlign = ALIGN_VCENTER;
        break;
    case TAG_BOTTOM:
        PushStyle(name);
        m_style.nVertAlign = ALIGN_BOTTOM;
        break;
    case TAG_BITMAP:
    case TAG_ICON:
    case TAG_IMAGELIST: HandleImage(id, body, area); break;
    case TAG_STRING:
        // The program keeps no string resources: such a tag draws nothing.
        break;
    case TAG_NEWSTYLE:
        PushStyle(name);
        ApplyRule(m_style, name);
        AlignmentChanged();
        break;
    case TAG_SPAN:
        PushStyle(name);
        // Looks up the class selector, a dot followed by the class attribute.
        ApplyRule(m_style, u"." + HtmlTagAttribute(body, u"class").value_or(u""));
        AlignmentChanged();
        break;
    case TAG_HYPERLINK: StartLink(name, body); break;
    default: break;
    }
}

void CPPHtmlDrawer::HandleFontTag(std::u16string_view name, std::u16string_view tag)
{
    // Every font tag pushes a style, even without attributes, so its closing tag pops exactly what
    // it pushed.
    PushStyle(name);
    const StyleContext context = Context();
    auto attribute = [&](std::u16string_view attr) { return HtmlTagAttribute(tag, attr); };
    if (auto v = attribute(u"face"); v && !v->empty())
        m_style.sFaceFont = *v;
    if (auto v = attribute(u"size"))
        m_style.nSizeFont = ParseHtmlSize(*v, m_style.nSizeFont, context.sizes, true);
    if (auto v = attribute(u"color"))
        m_style.crText = ResolveHtmlColour(*v, m_style.crText, context);
    // Reads the letters b, i, u, s and o. A '-' turns only the next letter off, and '+' turns it
    // on. Example: "-bi" sets weight 400 and italic on.
    if (auto v = attribute(u"style")) {
        bool on = true;
        for (char16_t c : *v) {
            switch (c) {
            case u'-': on = false; continue;
            case u'+': on = true; continue;
            case u'b': m_style.nWeight = on ? 700 : 400; break;
            case u'i': m_style.bItalic = on; break;
            case u'u': m_style.bUnderline = on; break;
            case u's': m_style.bStrikeOut = on; break;
            case u'o': m_style.bOverline = on; break;
            default: break;
            }
            on = true;
        }
    }
    // weight goes through the declaration parser as a font-weight declaration.
    if (auto v = attribute(u"weight")) {
        std::u16string decl = u"font-weight:" + *v;
        ApplyHtmlDeclarations(decl, m_style, context);
    }
    if (auto v = attribute(u"bkgnd")) {
        if (*v == u"transparent") {
            m_style.nBkMode = 1;
        } else {
            m_style.nBkMode = 2;
            m_style.crBkgnd = ResolveHtmlColour(*v, m_style.crBkgnd, context);
        }
    }
}

void CPPHtmlDrawer::HandleRule(std::u16string_view tag, const DrawRect& area)
{
    // The hr rule is applied to a copy of the style, and from it only the text colour is used, as
    // the colour default.
    PPTextStyle style = m_style;
    ApplyRule(style, u"hr");
    const StyleContext context = Context();
    const std::u16string width = HtmlTagAttribute(tag, u"width").value_or(u"100%");
    const bool percent = !width.empty() && width.back() == u'%';
    const int value = percent ? ParseHtmlSize(width, 100, context.sizes) : ParseHtmlSize(width, 0, context.sizes);
    const int thickness = ParseHtmlSize(HtmlTagAttribute(tag, u"size").value_or(u""), 1, context.sizes);
    const COLORREF colour = ResolveHtmlColour(HtmlTagAttribute(tag, u"color").value_or(u""), style.crText, context);
    // A percentage rule advances 1 pixel while measuring and records its percent, which TextPass
    // turns into width from the widest line. A pixel width advances by its own value.
    const int advance = percent ? 1 : value;
    m_lineContent = true;
    if (m_nMode == kModeMeasure) {
        if (percent)
            m_line.nAddPercentWidth = BoundedExtent(std::int64_t{m_line.nAddPercentWidth} + value);
        // A rule line gets a minimum height of its thickness plus 8.
        m_lineMin = std::max(m_lineMin, thickness + 8);
        m_x = BoundedExtent(std::int64_t{m_x} + advance);
    } else {
        // Drawing centres the rule in the recorded line height. A percentage takes that share of
        // the area width.
        const int length = percent ? MulDiv(area.Width(), value, 100) : value;
        const int y = m_y + m_line.nHeightLine / 2;
        const int end = BoundedExtent(std::int64_t{m_x} + length);
        m_drawManager.DrawLine(*m_dc, m_x, y, end, y, colour, thickness);
        m_x = end;
    }
    m_used = BoundedExtent(std::int64_t{m_used} + advance);
}

// Intersects with the drawing area. An empty intersection becomes a zero-size rectangle at its
// clipped corner rather than one of negative size.
DrawRect CPPHtmlDrawer::Visible(const DrawRect& rect) const
{
    const DrawRect shown{std::max(rect.left, m_drawArea.left), std::max(rect.top, m_drawArea.top),
                         std::min(rect.right, m_drawArea.right), std::min(rect.bottom, m_drawArea.bottom)};
    return shown.Width() > 0 && shown.Height() > 0 ? shown : DrawRect{shown.left, shown.top, shown.left, shown.top};
}
