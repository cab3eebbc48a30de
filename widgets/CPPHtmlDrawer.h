#pragma once
// The HTML-subset renderer: measures and draws a small markup (styled text runs, line breaks,
// rules, alignment, tables, icons and bitmaps, links) on a DrawSurface.

#include "platform/ui/DrawSurface.h"
#include "widgets/CPPDrawManager.h"
#include "widgets/HtmlColours.h"
#include "widgets/HtmlStyleSheet.h"
#include "widgets/HtmlTags.h"
#include "widgets/PPTextStyle.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

struct HtmlLinkArea {
    DrawRect rect;
    int nTypeLink = LINK_NONE;
    int nIndexLink = 0;  // 1, 2, ... in text order
    std::u16string sLink;
};

// One line as the measuring pass found it; the drawing pass reads it back.
struct HtmlLineRecord {
    int nWidthLine = 0;
    int nHeightLine = 0;
    int nDescentLine = 0;
    int nHorzAlign = ALIGN_LEFT;
    int nSpaces = 0;
    bool bWrappedLine = false;
    int nAddPercentWidth = 0;
};

class CPPHtmlDrawer {
public:
    static constexpr int kModeDraw = 0;
    static constexpr int kModeMeasure = 1;
    static constexpr int kNoHoveredLink = -2;

    // `sysColor` gives the system colours (read once here); the desktop's by default.
    explicit CPPHtmlDrawer(SysColorFn sysColor = nullptr);
    virtual ~CPPHtmlDrawer() = default;
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    // Options.
    void SetCssStyles(const char16_t* css = nullptr);  // null: the default sheet
    void SetMaxWidth(int width) { m_nMaxWidth = width > 0 ? width : 0; }
    int GetMaxWidth() const { return m_nMaxWidth; }
    void SetConvertLineBreaks(bool on) { m_bConvertLineBreaks = on; }
    void EnableTextColours(bool on) { m_bEnableColours = on; }
    void SetGreyedColour(COLORREF colour) { m_crGreyed = colour; }
    void SetImageShadow(const ImageShadow& shadow) { m_imageShadow = shadow; }

    // Owner notification when the hovered link changes (the link number, or -2 when none).
    void SetLinkNotify(std::function<void(int link)> notify) { m_linkNotify = std::move(notify); }
    // Message links: called with the target and the link parameter; none set -> they do nothing.
    void SetLinkMessage(std::function<void(const std::u16string& target, long param)> handler, long param = 0)
    {
        m_linkMessage = std::move(handler);
        m_linkParam = param;
    }
    // Opens web addresses; only http and https targets ever reach it.
    void SetUrlOpener(std::function<bool(const std::u16string& url)> opener) { m_urlOpener = std::move(opener); }

    // Measuring and drawing.
    void SetDC(DrawSurface* dc) { m_dc = dc; }
    void SetMode(int mode) { m_nMode = mode; }
    void MeasureHtml(DrawSurface& dc, std::u16string_view text, DrawSize* size);
    void DrawHtml(DrawSize* size, const DrawRect* area);
    // Drawing pass of the text measured last, on `dc` within `area`.
    void Draw(DrawSurface& dc, const DrawRect& area);

    // Links.
    int HitTestLink(DrawPoint point) const;
    void JumpToLink(int index);
    bool OnMouseMove(DrawPoint point);
    int GetHoveredLink() const { return m_nHoverIndexLink; }

    // What the passes recorded (for the box and for tests).
    const std::u16string& GetPreparedText() const { return m_csHtmlText; }
    const std::vector<HtmlLineRecord>& GetLines() const { return m_arrLines; }
    const std::vector<HtmlLinkArea>& GetLinkAreas() const { return m_arrLinks; }

    CPPDrawManager& DrawManager() { return m_drawManager; }

private:
    struct CellRecord {
        int row = 0, col = 0, rowSpan = 1, colSpan = 1;
        int width = 0, height = 0;  // the cell's full size
        int contentHeight = 0;
        int widthAttr = 0, heightAttr = 0;
        int wrapWidth = 0;
        size_t contentBegin = 0, contentEnd = 0;
        std::u16string tag;
    };
    struct TableRecord {
        std::vector<int> colWidths, rowHeights;
        std::vector<bool> fixedCols;
        std::vector<CellRecord> cells;
        int width = 0, height = 0;
    };

    StyleContext Context() const;
    void ApplyRule(PPTextStyle& style, std::u16string_view selector) const;
    void SelectStyle();
    void PushStyle(std::u16string_view tag);
    void PopStyle(std::u16string_view tag);

    DrawSize DrawRuns(std::u16string_view text, DrawRect area);
    DrawSize TextPass(std::u16string_view run, const DrawRect& area);
    DrawSize TablePass(std::u16string_view table, const DrawRect& area);

    void StartLine(const DrawRect& area);
    void NewLine(int count, const DrawRect& area, bool wrapped);
    void OutputText(std::u16string_view text);
    void HandleText(std::u16string text, const DrawRect& area);
    void HandleTag(std::u16string_view tag, const DrawRect& area);
    void HandleFontTag(std::u16string_view name, std::u16string_view tag);
    void HandleRule(std::u16string_view tag, const DrawRect& area);
    void AlignmentChanged();
    int PlaceVertically(int height, bool text) const;
    std::u16string Transform(std::u16string text) const;

    // Pictures (CPPHtmlDrawerImages.cpp).
    void HandleImage(HtmlTagId id, std::u16string_view tag, const DrawRect& area);
    unsigned ImageEffectsOf(std::u16string_view tag) const;
    void DrawPicture(HtmlTagId id, std::u16string_view tag, const PixelImage& image, int x, int y, int width,
                     int height, unsigned effects);
    const std::optional<PixelImage>& LoadImage(ImageKind kind, int id, int width, int height);

    // Links (CPPHtmlDrawerLinks.cpp).
    void StartLink(std::u16string_view name, std::u16string_view tag);
    void AddLinkArea(const DrawRect& rect);

    // Tables (CPPHtmlDrawerTables.cpp): the measuring pass keeps a record of each table, which the
    // drawing pass reads back.
    void ParseTable(std::u16string_view table, PPTextStyle& tableStyle, TableRecord& record) const;
    void ApplyTableAttributes(std::u16string_view tag, PPTextStyle& style, bool isTable) const;
    int BorderInset(const PPTextStyle& style) const;
    PPTextStyle CellStyle(const PPTextStyle& tableStyle, const CellRecord& cell) const;
    DrawSize RunCell(std::u16string_view table, const CellRecord& cell, const PPTextStyle& style, const DrawRect& rect);
    DrawSize MeasureTable(std::u16string_view table, size_t index, const PPTextStyle& tableStyle, TableRecord rec);
    void SetCellWrapWidths(TableRecord& rec, const PPTextStyle& tableStyle, int spacing, int inset) const;
    void MeasureCells(std::u16string_view table, TableRecord& rec, const PPTextStyle& tableStyle);
    static void SizeColumnsAndRows(TableRecord& rec);
    static void SizeTable(TableRecord& rec, int spacing, int inset);
    void ApplyTableSize(std::u16string_view table, TableRecord& rec) const;
    DrawSize DrawTable(std::u16string_view table, size_t index, const PPTextStyle& tableStyle, const DrawRect& area);
    // The columns without a width of their own share the width the table's area has to spare; the
    // table's width after that.
    static int WidenToArea(TableRecord& rec, int avail);
    void DrawTableFrame(const PPTextStyle& tableStyle, const DrawRect& rect);
    void DrawCell(std::u16string_view table, const CellRecord& cell, const PPTextStyle& style,
                  const DrawRect& cellRect);
    // The part of `rect` inside the area being drawn: fills and pictures are made only for that.
    DrawRect Visible(const DrawRect& rect) const;

    // Options and vocabularies.
    std::map<std::u16string, COLORREF> m_colours;
    HtmlStyleSheet m_styleSheet;
    bool m_bConvertLineBreaks = true;
    bool m_bEnableColours = true;
    COLORREF m_crGreyed = 0;
    int m_nMaxWidth = 0;
    ImageShadow m_imageShadow;
    std::function<void(int)> m_linkNotify;
    std::function<void(const std::u16string&, long)> m_linkMessage;
    long m_linkParam = 0;
    std::function<bool(const std::u16string&)> m_urlOpener;
    CPPDrawManager m_drawManager;
    // The program's pictures do not change: each is loaded once per drawer, not on every paint.
    std::map<std::tuple<int, int, int, int>, std::optional<PixelImage>> m_images;
    static constexpr std::size_t kImageCachePixels = 1 << 20;
    std::size_t m_cachedPixels = 0;
    std::optional<PixelImage> m_uncachedImage;

    // Pass state.
    DrawSurface* m_dc = nullptr;
    int m_nMode = kModeDraw;
    DrawRect m_drawArea;
    std::u16string m_csHtmlText;
    PPTextStyle m_style;  // the current style
    std::vector<std::pair<std::u16string, PPTextStyle>> m_stack;
    TextMetrics m_tm;
    std::vector<HtmlLineRecord> m_arrLines;
    std::vector<TableRecord> m_arrTables;
    std::vector<HtmlLinkArea> m_arrLinks;
    HtmlLineRecord m_line;
    int m_lineAscent = 0, m_lineDescent = 0, m_lineImage = 0, m_lineMin = 0;
    bool m_lineContent = false;
    size_t m_nCurLine = 0;
    size_t m_nCurTable = 0;
    int m_nCurLink = 0;
    int m_nHoverIndexLink = kNoHoveredLink;
    int m_x = 0, m_y = 0, m_lineStart = 0, m_used = 0, m_runWidth = 0;
    int m_wrapWidth = 0;
};
