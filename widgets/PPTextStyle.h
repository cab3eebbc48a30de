#pragma once
// The text style record of the HTML renderer: the current style, the saved ones and the
// styles of table cells are copies of it.

#include "platform/ui/DrawSurface.h"

#include <string>

enum HorzAlign {
    ALIGN_LEFT = 0,
    ALIGN_CENTER = 1,
    ALIGN_RIGHT = 2,
    ALIGN_JUSTIFY = 3
};
enum VertAlign {
    ALIGN_TOP = 0,
    ALIGN_VCENTER = 1,
    ALIGN_BOTTOM = 2,
    ALIGN_BASELINE = 3
};
enum LinkKind {
    LINK_NONE = 0,
    LINK_HREF = 1,
    LINK_MESSAGE = 2
};

struct PPTextStyle {
    std::u16string strTag;  // tag or selector that made the style
    int nSizeFont = 16;
    int nWeight = 400;
    bool bItalic = false;
    bool bUnderline = false;
    bool bStrikeOut = false;
    bool bOverline = false;
    std::u16string sFaceFont = u"Verdana";
    COLORREF crText = 0;
    COLORREF crBkgnd = 0xFFFFFF;
    COLORREF crBorderLight = 0;
    COLORREF crBorderDark = 0;
    COLORREF crMidBkgnd = 0xFFFFFF;
    COLORREF crEndBkgnd = 0xFFFFFF;
    int nBkMode = 1;              // 1 transparent, 2 opaque
    int nFillBkgnd = -1;          // fill effect, -1 none
    std::u16string strNameResBk;  // background image of a table
    int nHorzAlign = ALIGN_LEFT;
    int nVertAlign = ALIGN_BASELINE;
    int nBorderStyle = 0;  // 0 none, 1 solid, 2 dashed, 3 dotted, 6 double
    int nBorderWidth = 0;
    int nTextTransform = 0;  // 0 none, 1 upper, 2 lower, 3 capitalize
    int nMargin = 2;
    int nPadding = 0;
    int nTypeLink = LINK_NONE;
    std::u16string sHyperlink;
};
