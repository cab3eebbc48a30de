// Tables of the HTML renderer: reading rows and cells, measuring, and drawing from the records
// the measuring pass left.

#include "widgets/CPPHtmlDrawer.h"
#include "widgets/HtmlTags.h"

#include <algorithm>
#include <numeric>

namespace {

// Adds up `count` entries from `from` and ignores indices past the end of the vector. The 64-bit
// sum is bounded on return.
int Sum(const std::vector<int>& v, int from, int count)
{
    std::int64_t s = 0;
    for (int i = from; i < from + count && i < static_cast<int>(v.size()); ++i)
        s += v[static_cast<size_t>(i)];
    return BoundedExtent(s);
}

// Shares `amount` among `count` entries from `first`: the integer share to each, the rest to the last.
void ShareOut(std::vector<int>& v, int first, int count, int amount)
{
    // Nothing is shared when there are no entries or the amount is not positive. For example, an
    // amount of 10 over 3 entries adds 3, 3 and 4.
    if (count <= 0 || amount <= 0)
        return;
    const int share = amount / count;
    for (int i = first; i < first + count; ++i)
        v[static_cast<size_t>(i)] = BoundedExtent(std::int64_t{v[static_cast<size_t>(i)]} + share);
    auto& last = v[static_cast<size_t>(first + count - 1)];
    last = BoundedExtent(std::int64_t{last} + amount - std::int64_t{share} * count);
}

// 1 when a cell's style gives it a frame: a cell's frame is one pixel whatever its width.
int CellBorder(const PPTextStyle& style)
{
    // Tables use BorderInset, which depends on the border style. Cells always count 0 or 1 pixel
    // here, and the same value is used for wrapping, measuring and drawing.
    return style.nBorderStyle != 0 && style.nBorderWidth > 0 ? 1 : 0;
}

// Where each column (row) starts: the first at `first`, each next one after the previous one's
// size, the spacing and one pixel.
std::vector<int> CellStarts(const std::vector<int>& sizes, std::int64_t first, int spacing)
{
    // With sizes {50, 30}, a first position of 3 and a spacing of 2, the starts are 3 and 56. The
    // extra pixel leaves room for the one-pixel separator that SizeTable also counts.
    std::vector<int> starts(sizes.size());
    std::int64_t at = first;
    for (size_t i = 0; i < starts.size(); ++i) {
        starts[i] = BoundedExtent(at);
        at = starts[i] + std::int64_t{sizes[i]} + spacing + 1;
    }
    return starts;
}

}  // namespace

int CPPHtmlDrawer::BorderInset(const PPTextStyle& style) const
{
    // No border, or a width of zero or less, insets nothing. Style 1 insets by its full width,
    // style 6 always by 3, and every other style by 1.
    if (style.nBorderStyle == 0 || style.nBorderWidth <= 0)
        return 0;
    if (style.nBorderStyle == 6)
        return 3;
    return style.nBorderStyle == 1 ? style.nBorderWidth : 1;
}

// Reads a table's or cell's HTML attributes into `style` on top of what the style sheet gave. Only
// the table tag reads "cellpadding" (into nMargin), "cellspacing" (into nPadding) and
// "background".
void CPPHtmlDrawer::ApplyTableAttributes(std::u16string_view tag, PPTextStyle& style, bool isTable) const
{
    const StyleContext context = Context();
    auto attr = [&](std::u16string_view name) { return HtmlTagAttribute(tag, name); };
    if (isTable) {
        if (auto v = attr(u"cellpadding"))
            style.nMargin = ParseHtmlSize(*v, style.nMargin, context.sizes);
        if (auto v = attr(u"cellspacing"))
            style.nPadding = ParseHtmlSize(*v, style.nPadding, context.sizes);
        if (auto v = attr(u"background"))
            style.strNameResBk = *v;
    }
    if (auto v = attr(u"border")) {
        // A border of 0 or less switches the frame off. A positive border with no style yet gets
        // style 1, so border=2 alone draws a frame.
        style.nBorderWidth = ParseHtmlSize(*v, style.nBorderWidth, context.sizes);
        if (style.nBorderWidth <= 0)
            style.nBorderStyle = 0;
        else if (style.nBorderStyle == 0)
            style.nBorderStyle = 1;
    }
    if (auto v = attr(u"borderstyle"))
        ApplyHtmlDeclarations(u"border-style:" + *v, style, context);
    // "bordercolor" sets both edges first, so the "bordercolorlight" and "bordercolordark"
    // attributes that follow can override either edge.
    if (auto v = attr(u"bordercolor")) {
        style.crBorderLight = ResolveHtmlColour(*v, style.crBorderLight, context);
        style.crBorderDark = ResolveHtmlColour(*v, style.crBorderDark, context);
    }
    if (auto v = attr(u"bordercolorlight"))
        style.crBorderLight = ResolveHtmlColour(*v, style.crBorderLight, context);
    if (auto v = attr(u"bordercolordark"))
        style.crBorderDark = ResolveHtmlColour(*v, style.crBorderDark, context);
    if (auto v = attr(u"bgcolor")) {
        style.crBkgnd = ResolveHtmlColour(*v, style.crBkgnd, context);
        // A fill effect of 0 turns the fill on, because the drawing code fills whenever nFillBkgnd
        // is at least 0. A later "bgeffect" can still change it.
        style.nFillBkgnd = 0;
    }
    if (auto v = attr(u"bgmidcolor"))
        style.crMidBkgnd = ResolveHtmlColour(*v, style.crMidBkgnd, context);
    if (auto v = attr(u"bgendcolor"))
        style.crEndBkgnd = ResolveHtmlColour(*v, style.crEndBkgnd, context);
    if (auto v = attr(u"bgeffect"))
        style.nFillBkgnd = ParseFillEffect(*v, style.nFillBkgnd, context);
    if (auto v = attr(u"align"))
        ApplyHtmlDeclarations(u"text-align:" + *v, style, context);
    if (auto v = attr(u"valign"))
        ApplyHtmlDeclarations(u"vertical-align:" + *v, style, context);
}

// Splits a table's markup into cell records. It applies the "table" rule and the table tag's
// attributes to `tableStyle`, then sizes the column and row vectors to the grid the cells cover.
// The first token must be the table's own tag, otherwise the record stays empty.
void CPPHtmlDrawer::ParseTable(std::u16string_view table, PPTextStyle& tableStyle, TableRecord& record) const
{
    HtmlToken token;
    size_t pos = 0;
    if (!NextHtmlToken(table, pos, token))
        return;
    pos = token.end;
    ApplyRule(tableStyle, u"table");
    ApplyTableAttributes(token.text, tableStyle, true);

    const StyleContext context = Context();
    int depth = 0, row = -1;
    bool inCell = false;
    CellRecord cell;
    std::vector<std::vector<bool>> taken;  // [row][column]
    // `taken` marks grid positions already claimed, including those claimed by rowspans from
    // earlier rows. Rows and columns outside its size count as free.
    auto isTaken = [&](int r, int c) {
        return r < static_cast<int>(taken.size()) && c < static_cast<int>(taken[static_cast<size_t>(r)].size())
               && taken[static_cast<size_t>(r)][static_cast<size_t>(c)];
    };
    auto take = [&](int r, int c) {
        if (r >= static_cast<int>(taken.size()))
            taken.resize(static_cast<size_t>(r) + 1);
        auto& line = taken[static_cast<size_t>(r)];
        if (c >= static_cast<int>(line.size()))
            line.resize(static_cast<size_t>(c) + 1, false);
        line[static_cast<size_t>(c)] = true;
    };
    auto finishCell = [&](size_t end) {
        cell.contentEnd = end;
        int col = 0;
        // A cell takes the first free column of its row. For example, if a cell in row 0 column 0
        // has rowspan=2, the first cell of row 1 lands in column 1.
        while (isTaken(cell.row, col))
            ++col;
        cell.col = col;
        for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
            for (int c = col; c < col + cell.colSpan; ++c)
                take(r, c);
        record.cells.push_back(cell);
        inCell = false;
    };

    while (NextHtmlToken(table, pos, token)) {
        pos = token.end;
        if (!token.isTag)
            continue;
        const std::u16string_view name = HtmlTagName(token.text);
        // Nested table tags only change the depth, so their tr and td tags are not read as this
        // table's cells. The closing tag at depth 0 ends this table.
        if (name == u"table") {
            ++depth;
            continue;
        }
        if (name == u"/table") {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (depth > 0)
            continue;  // nested tables stay whole inside their cell
        if (name == u"tr") {
            // An open cell is closed by the next tr, td, /tr or /td. A missing closing tag
            // therefore ends the cell just before the next row or cell.
            if (inCell)
                finishCell(token.begin);
            ++row;
        } else if (name == u"/tr" || name == u"/td") {
            if (inCell)
                finishCell(token.begin);
        } else if (name == u"td") {
            if (inCell)
                finishCell(token.begin);
            // A td before any tr is placed in row 0.
            if (row < 0)
                row = 0;
            cell = CellRecord{};
            cell.row = row;
            cell.tag = token.text;
            cell.contentBegin = token.end;
            auto span = [&](std::u16string_view attr) {
                // Spans that are missing or unparseable count as 1, and any span is kept within 1
                // to 1000.
                return std::clamp(ParseHtmlSize(HtmlTagAttribute(token.text, attr).value_or(u"1"), 1, context.sizes), 1,
                                  1000);
            };
            cell.rowSpan = span(u"rowspan");
            cell.colSpan = span(u"colspan");
            cell.widthAttr =
                std::max(0, ParseHtmlSize(HtmlTagAttribute(token.text, u"width").value_or(u""), 0, context.sizes));
            cell.heightAttr =
                std::max(0, ParseHtmlSize(HtmlTagAttribute(token.text, u"height").value_or(u""), 0, context.sizes));
            inCell = true;
        }
    }
    // A cell still open at the end of the markup ends where scanning stopped, clamped to the
    // text's length.
    if (inCell)
        finishCell(std::min(pos, table.size()));

    int cols = 0, rows = 0;
    // The grid is as wide and as tall as the furthest span reaches. With no cells, both counts are
    // 0, which later makes the table size zero.
    for (const auto& c : record.cells) {
        cols = std::max(cols, c.col + c.colSpan);
        rows = std::max(rows, c.row + c.rowSpan);
    }
    record.colWidths.assign(static_cast<size_t>(cols), 0);
    record.rowHeights.assign(static_cast<size_t>(rows), 0);
    record.fixedCols.assign(static_cast<size_t>(cols), false);
}

void CPPHtmlDrawer::SizeColumnsAndRows(TableRecord& rec)
{
    // A cell within one column (row) widens it to its size; a cell that spans several shares out
    // what it needs beyond them.
    for (const auto& c : rec.cells) {
        // Single-span cells go first so that spanning cells can compare against the finished sizes
        // of the columns and rows they cover. A width attribute on any single-column cell marks
        // its column fixed, so later widening skips it.
        if (c.colSpan == 1) {
            auto& w = rec.colWidths[static_cast<size_t>(c.col)];
            w = std::max(w, c.width);
            if (c.widthAttr > 0)
                rec.fixedCols[static_cast<size_t>(c.col)] = true;
        }
        if (c.rowSpan == 1) {
            auto& h = rec.rowHeights[static_cast<size_t>(c.row)];
            h = std::max(h, c.height);
        }
    }
    for (const auto& c : rec.cells) {
        if (c.colSpan > 1) {
            const int sum = Sum(rec.colWidths, c.col, c.colSpan);
            // A spanning cell widens its columns only when its width attribute exceeds their sum,
            // and then by its measured width minus that sum.
            if (c.widthAttr > sum)
                ShareOut(rec.colWidths, c.col, c.colSpan, c.width - sum);
        }
        if (c.rowSpan > 1) {
            const int sum = Sum(rec.rowHeights, c.row, c.rowSpan);
            if (c.height > sum)
                ShareOut(rec.rowHeights, c.row, c.rowSpan, c.height - sum);
        }
    }
}

void CPPHtmlDrawer::SizeTable(TableRecord& rec, int spacing, int inset)
{
    const int cols = static_cast<int>(rec.colWidths.size());
    const int rows = static_cast<int>(rec.rowHeights.size());
    // The width is the columns plus spacing on both sides of each, one separator pixel between
    // columns, and the inset on both sides. For example, columns 50 and 30 with spacing 2 and
    // inset 1 give 80 + 6 + 1 + 2 = 89.
    rec.width = BoundedExtent(std::int64_t{Sum(rec.colWidths, 0, cols)} + std::int64_t{cols + 1} * spacing
                              + std::max(0, cols - 1) + std::int64_t{2} * inset);
    rec.height = BoundedExtent(std::int64_t{Sum(rec.rowHeights, 0, rows)} + std::int64_t{rows + 1} * spacing
                               + std::max(0, rows - 1) + std::int64_t{2} * inset);
    // A table without columns gets zero width and height, which DrawTable then treats as nothing
    // to draw.
    if (cols == 0)
        rec.width = rec.height = 0;
}

int CPPHtmlDrawer::WidenToArea(TableRecord& rec, int avail)
{
    int width = rec.width;
    // A table already as wide as the area, or wider, keeps its width.
    if (width >= avail)
        return width;
    // Spare width goes to the columns without a width of their own, left to right.
    int free = avail - width;
    int open = static_cast<int>(std::count(rec.fixedCols.begin(), rec.fixedCols.end(), false));
    for (size_t c = 0; c < rec.colWidths.size() && open > 0; ++c) {
        if (rec.fixedCols[c])
            continue;
        // Each open column takes an equal share of what is left, so the rounding goes to the later
        // columns. For example, 10 pixels over three columns gives 3, 3 and 4. When every column
        // is fixed, nothing is added and the width is unchanged.
        const int share = free / open;
        rec.colWidths[c] += share;
        free -= share;
        --open;
    }
    return avail - free;
}

PPTextStyle CPPHtmlDrawer::CellStyle(const PPTextStyle& tableStyle, const CellRecord& cell) const
{
    // A cell starts from the table's style and keeps the link type of the current text. The "td"
    // rule and then the cell's own attributes are layered over it.
    PPTextStyle style = tableStyle;
    style.nTypeLink = m_style.nTypeLink;
    ApplyRule(style, u"td");
    ApplyTableAttributes(cell.tag, style, false);
    return style;
}

// The measuring pass (with a rectangle at 0,0) and the drawing pass (with the placed content
// rectangle) both run a cell's markup through here. The saved style, stack and wrap width are
// restored afterwards, so the cell's tags cannot affect what follows the table.
DrawSize CPPHtmlDrawer::RunCell(std::u16string_view table, const CellRecord& cell, const PPTextStyle& style,
                                const DrawRect& rect)
{
    // A cell starts from its own style and wrapping width; what stands around the table resumes after it.
    PPTextStyle savedStyle = std::move(m_style);
    auto savedStack = std::move(m_stack);
    const int savedWrap = m_wrapWidth;
    m_style = style;
    m_stack.clear();
    m_wrapWidth = cell.wrapWidth;
    const DrawSize size = DrawRuns(table.substr(cell.contentBegin, cell.contentEnd - cell.contentBegin), rect);
    m_style = std::move(savedStyle);
    m_stack = std::move(savedStack);
    m_wrapWidth = savedWrap;
    return size;
}

DrawSize CPPHtmlDrawer::TablePass(std::u16string_view table, const DrawRect& area)
{
    // Tables are numbered in text order. The drawing pass finds the measured record by that
    // number, so both passes must meet the same tables in the same order. The markup is parsed
    // again when drawing, for the table's style.
    const size_t index = m_nCurTable++;
    PPTextStyle tableStyle = m_style;
    TableRecord parsed;
    ParseTable(table, tableStyle, parsed);
    if (m_nMode == kModeMeasure)
        return MeasureTable(table, index, tableStyle, std::move(parsed));
    return DrawTable(table, index, tableStyle, area);
}

// ---------------------------------------------------------------------------------------------
// Measuring

DrawSize CPPHtmlDrawer::MeasureTable(std::u16string_view table, size_t index, const PPTextStyle& tableStyle,
                                     TableRecord rec)
{
    const int spacing = std::max(0, tableStyle.nPadding);
    const int inset = BorderInset(tableStyle);
    // The order matters. Cell wrap widths must be set before the cells are measured, columns and
    // rows are sized from the cells, the table from the columns, and the table's own width and
    // height attributes come last.
    SetCellWrapWidths(rec, tableStyle, spacing, inset);
    MeasureCells(table, rec, tableStyle);
    SizeColumnsAndRows(rec);
    SizeTable(rec, spacing, inset);
    ApplyTableSize(table, rec);
    if (m_arrTables.size() <= index)
        m_arrTables.resize(index + 1);
    m_arrTables[index] = rec;
    return {rec.width, rec.height};
}

void CPPHtmlDrawer::SetCellWrapWidths(TableRecord& rec, const PPTextStyle& tableStyle, int spacing, int inset) const
{
    // Wrapping width of each cell: its own width, or a share of what the row leaves.
    for (int r = 0; r < static_cast<int>(rec.rowHeights.size()); ++r) {
        // Rows are handled separately. A cell spanning rows is counted only in its first row.
        std::int64_t fixed = 0, frames = 0;
        int open = 0, n = 0;
        for (const auto& c : rec.cells) {
            if (c.row != r)
                continue;
            ++n;
            const PPTextStyle style = CellStyle(tableStyle, c);
            frames += 2 * (std::int64_t{style.nMargin} + CellBorder(style));
            if (c.widthAttr > 0)
                fixed += c.widthAttr;
            else
                ++open;
        }
        // This is what the row leaves for cells without a width, after the inset, spacing,
        // separators, cell frames and fixed widths. For example, a wrap width of 200, inset 1,
        // spacing 2, and two cells with margin 2 and a border, one of them 50 wide, leave 200 - 2
        // - 6 - 1 - 12 - 50 = 129 for the other.
        const int left = BoundedExtent(m_wrapWidth - 2 * inset - std::int64_t{n + 1} * spacing - std::max(0, n - 1)
                                       - frames - fixed);
        for (auto& c : rec.cells) {
            if (c.row != r)
                continue;
            if (c.widthAttr > 0)
                c.wrapWidth = c.widthAttr;
            else
                c.wrapWidth = m_wrapWidth > 0 ? std::max(1, left / std::max(1, open)) : 0;
        }
    }
}

void CPPHtmlDrawer::MeasureCells(std::u16string_view table, TableRecord& rec, const PPTextStyle& tableStyle)
{
    for (auto& c : rec.cells) {
        const PPTextStyle style = CellStyle(tableStyle, c);
        const int frame = 2 * (style.nMargin + CellBorder(style));
        // The measured content height is kept for vertical alignment when drawing. The width and
        // height attributes act only as minimums, with the frame added on both sides.
        const DrawSize content = RunCell(table, c, style, {0, 0, c.wrapWidth, 0});
        c.contentHeight = content.cy;
        c.width = std::max(content.cx, c.widthAttr) + frame;
        c.height = std::max(content.cy, c.heightAttr) + frame;
    }
}

void CPPHtmlDrawer::ApplyTableSize(std::u16string_view table, TableRecord& rec) const
{
    // A table's own width and height make it at least that large.
    const int cols = static_cast<int>(rec.colWidths.size());
    const int rows = static_cast<int>(rec.rowHeights.size());
    HtmlToken tableTag;
    if (cols == 0 || !NextHtmlToken(table, 0, tableTag))
        return;
    const StyleContext context = Context();
    // When the width attribute cannot be parsed, it falls back to the drawer's wrap width. It is
    // used only when the attribute is present.
    const int wantWidth =
        ParseHtmlSize(HtmlTagAttribute(tableTag.text, u"width").value_or(u""), m_wrapWidth, context.sizes);
    const int wantHeight = ParseHtmlSize(HtmlTagAttribute(tableTag.text, u"height").value_or(u""), 0, context.sizes);
    if (HtmlTagAttribute(tableTag.text, u"width") && wantWidth > rec.width) {
        std::vector<int> open;
        for (int c = 0; c < cols; ++c)
            if (!rec.fixedCols[static_cast<size_t>(c)])
                open.push_back(c);
        // When every column is fixed, the last column takes all the extra width.
        if (open.empty())
            open.push_back(cols - 1);
        int extra = wantWidth - rec.width;
        for (size_t i = 0; i < open.size(); ++i) {
            // Each open column takes its share of what remains, so an extra 10 over three columns
            // gives 3, 3 and 4, matching the total exactly.
            const int share = extra / static_cast<int>(open.size() - i);
            rec.colWidths[static_cast<size_t>(open[i])] += share;
            extra -= share;
        }
        rec.width = wantWidth;
    }
    if (wantHeight > rec.height && rows > 0) {
        ShareOut(rec.rowHeights, 0, rows, wantHeight - rec.height);
        rec.height = wantHeight;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing from the measured record

DrawSize CPPHtmlDrawer::DrawTable(std::u16string_view table, size_t index, const PPTextStyle& tableStyle,
                                  const DrawRect& area)
{
    if (index >= m_arrTables.size())
        return {0, 0};
    // The record is copied so that widening to this paint's area does not build up in the stored
    // record over repeated paints.
    TableRecord rec = m_arrTables[index];
    // A zero width means the table had no columns, and then nothing is drawn.
    if (rec.width == 0)
        return {0, 0};
    const int spacing = std::max(0, tableStyle.nPadding);
    const int inset = BorderInset(tableStyle);
    const int avail = area.Width();
    const int width = WidenToArea(rec, avail);
    int offset = 0;
    if (width < avail) {
        // Alignment matters only when the widened table is still narrower than the area, that is,
        // when every column is fixed. A wider table always starts at the area's left edge.
        if (tableStyle.nHorzAlign == ALIGN_CENTER)
            offset = (avail - width) / 2;
        else if (tableStyle.nHorzAlign == ALIGN_RIGHT)
            offset = avail - width;
    }
    const DrawRect rect{area.left + offset, area.top, area.left + offset + width, area.top + rec.height};
    DrawTableFrame(tableStyle, rect);

    const std::vector<int> colX = CellStarts(rec.colWidths, std::int64_t{rect.left} + inset + spacing, spacing);
    const std::vector<int> rowY = CellStarts(rec.rowHeights, std::int64_t{rect.top} + inset + spacing, spacing);
    for (const auto& c : rec.cells) {
        const int cellLeft = colX[static_cast<size_t>(c.col)], cellTop = rowY[static_cast<size_t>(c.row)];
        // A spanning cell also covers the spacing and separator pixels between its columns and
        // rows. For example, two columns of 50 and 30 with spacing 2 give a 83-pixel-wide cell.
        const DrawRect cellRect{cellLeft, cellTop,
                                BoundedExtent(std::int64_t{cellLeft} + Sum(rec.colWidths, c.col, c.colSpan)
                                              + std::int64_t{c.colSpan - 1} * (spacing + 1)),
                                BoundedExtent(std::int64_t{cellTop} + Sum(rec.rowHeights, c.row, c.rowSpan)
                                              + std::int64_t{c.rowSpan - 1} * (spacing + 1))};
        DrawCell(table, c, CellStyle(tableStyle, c), cellRect);
    }
    return {width, rec.height};
}

void CPPHtmlDrawer::DrawTableFrame(const PPTextStyle& tableStyle, const DrawRect& rect)
{
    const DrawRect shown = Visible(rect);
    // A fill effect takes precedence over a background picture, which is used only when nFillBkgnd
    // is negative.
    if (tableStyle.nFillBkgnd >= 0) {
        m_drawManager.FillEffect(*m_dc, tableStyle.nFillBkgnd, shown, tableStyle.crBkgnd, tableStyle.crMidBkgnd,
                                 tableStyle.crEndBkgnd);
    } else if (!tableStyle.strNameResBk.empty()) {
        const int id = ParseHtmlNumber(tableStyle.strNameResBk);
        if (const auto& tile = LoadImage(ImageKind::Bitmap, id, 0, 0); tile && !tile->Empty())
            // Only the tiles that meet what is shown, on the grid that starts at the table's corner.
            for (int y = shown.top - (shown.top - rect.top) % tile->height; y < shown.bottom; y += tile->height)
                for (int x = shown.left - (shown.left - rect.left) % tile->width; x < shown.right; x += tile->width) {
                    // Edge tiles are cut at the table's right and bottom edges. The copied pixels
                    // get their top byte set before drawing.
                    PixelImage piece(std::min(tile->width, rect.right - x), std::min(tile->height, rect.bottom - y));
                    for (int j = 0; j < piece.height; ++j)
                        for (int i = 0; i < piece.width; ++i)
                            piece.At(i, j) = tile->At(i, j) | 0xFF000000u;
                    m_dc->DrawImage(x, y, piece, false);
                }
    }
    // Style 1 draws at its own width, and every other style draws at 1 pixel.
    if (tableStyle.nBorderStyle != 0 && tableStyle.nBorderWidth > 0)
        m_drawManager.DrawRectangle(*m_dc, rect.left, rect.top, rect.right, rect.bottom, tableStyle.crBorderLight,
                                    tableStyle.crBorderDark, tableStyle.nBorderStyle,
                                    tableStyle.nBorderStyle == 1 ? tableStyle.nBorderWidth : 1);
}

void CPPHtmlDrawer::DrawCell(std::u16string_view table, const CellRecord& cell, const PPTextStyle& style,
                             const DrawRect& cellRect)
{
    const int bw = CellBorder(style);
    if (style.nFillBkgnd >= 0)
        m_drawManager.FillEffect(*m_dc, style.nFillBkgnd, Visible(cellRect), style.crBkgnd, style.crMidBkgnd,
                                 style.crEndBkgnd);
    // A cell's frame is always drawn 1 pixel wide, whatever the border width, matching the 1 that
    // CellBorder counts when measuring.
    if (bw)  // cell frames swap the colours: dark on the left and top
        m_drawManager.DrawRectangle(*m_dc, cellRect.left, cellRect.top, cellRect.right, cellRect.bottom,
                                    style.crBorderDark, style.crBorderLight, style.nBorderStyle, 1);
    const int in = bw + style.nMargin;
    const DrawRect content{cellRect.left + in, cellRect.top + in, cellRect.right - in, cellRect.bottom - in};
    int top = content.top;
    // The measured content height places the text. For example, with a 40-pixel content area and
    // 20 pixels of text, centring starts the text 10 pixels down.
    if (style.nVertAlign == ALIGN_VCENTER)
        top += (content.Height() - cell.contentHeight) / 2;
    else if (style.nVertAlign == ALIGN_BOTTOM)
        top = content.bottom - cell.contentHeight;
    RunCell(table, cell, style, {content.left, top, content.right, top + cell.contentHeight});
}
