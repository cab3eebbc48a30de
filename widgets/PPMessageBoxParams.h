#pragma once
// The parameter block of the HTML message box and its flags. The program itself only ever asks
// for a topmost, silent OK or Yes/No box with a standard icon; the other members keep their
// defaults but work as described beside them.

#include "core/AppMessageBox.h"
#include "platform/ui/DrawSurface.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

class QWidget;

// A text given either directly or as a string-resource id (ids are at most 0xFFFF).
struct PPMsgBoxText {
    std::optional<std::u16string> text;
    unsigned id = 0;

    PPMsgBoxText() = default;
    PPMsgBoxText(std::u16string value) : text(std::move(value)) {}  // NOLINT: text is the usual form
    PPMsgBoxText(const char16_t* value)
        : text(value ? std::optional<std::u16string>(value) : std::nullopt) {}  // NOLINT
    static PPMsgBoxText FromId(unsigned resourceId)
    {
        PPMsgBoxText t;
        t.id = resourceId;
        return t;
    }
    bool IsNull() const { return !text && id == 0; }
};

// Separator line kinds and the area record of the header, button area, footer and background.
enum PPMsgBoxSeparator {
    PPMSGBOX_SEP_NONE = 0,
    PPMSGBOX_SEP_ETCHED = 1,
    PPMSGBOX_SEP_BLACK = 2,
    PPMSGBOX_SEP_WHITE = 3
};
enum PPMsgBoxAlign {
    PPMSGBOX_ALIGN_LEFT = 0,
    PPMSGBOX_ALIGN_RIGHT = 1,
    PPMSGBOX_ALIGN_CENTER = 2
};

COLORREF DefaultButtonFaceColour();

struct PPMessageBoxArea {
    int nSepType = PPMSGBOX_SEP_NONE;
    int nSepAlign = PPMSGBOX_ALIGN_LEFT;
    PPMsgBoxText sSepText;
    int nEffectBk = -1;  // -1 solid; else a fill effect of the drawing manager
    COLORREF crStartBk = DefaultButtonFaceColour();
    COLORREF crMidBk = DefaultButtonFaceColour();
    COLORREF crEndBk = DefaultButtonFaceColour();
};

// Style flags beyond the system's.
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_CONTINUEABORT = 0x7;
inline constexpr unsigned MB_SKIPSKIPALLCANCEL = 0x8;
inline constexpr unsigned MB_IGNOREIGNOREALLCANCEL = 0x9;
inline constexpr unsigned MB_USERICON = 0x80;
inline constexpr unsigned MB_HELP = 0x4000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_RIGHT = 0x80000;
inline constexpr unsigned PPMB_DONOTSHOWAGAIN = 0x01000000;
inline constexpr unsigned PPMB_DONOTSHOWAGAIN_CHECKED = 0x02000000;
inline constexpr unsigned PPMB_CHECKBOX_BELOW = 0x04000000;
inline constexpr unsigned PPMB_YESTOALL = 0x08000000;
inline constexpr unsigned PPMB_NOTOALL = 0x10000000;
inline constexpr unsigned PPMB_NORESOURCE = 0x20000000;

// Button ids beyond the system's.
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDSKIP = 14;
inline constexpr int IDSKIPALL = 15;
inline constexpr int IDIGNOREALL = 16;
inline constexpr int IDYESTOALL = 19;
inline constexpr int IDNOTOALL = 20;
inline constexpr int IDREPORT = 21;
inline constexpr int IDCUSTOM1 = 23;
inline constexpr int IDLESS = 30;
inline constexpr int IDMORE = 31;

using PPStringModule = std::function<std::u16string(unsigned id)>;

struct PPMessageBoxParams {
    QWidget* hParentWnd = nullptr;    // owner; null: the active window
    PPStringModule hInstanceStrings;  // string resources; none: the program's own (it has none)
    PPMsgBoxText lpszCaption;         // null or empty: the owner's title, else "Error"
    std::u16string lpszModuleName;    // first part of the do-not-show-again value name
    std::u16string lpszCompanyName;   // key word of that value
    unsigned dwMsgId = 0;             // number appended to the value name
    unsigned nReportMsg = 0;          // posted to the owner by a Report button
    PPMessageBoxArea pMsgBoxBk;       // box background (fill effect and colours)
    int nHeaderHeight = 0;            // minimum header height; 0 = no header
    PPMsgBoxText lpszHeaderText;
    PPMessageBoxArea pHeaderBk;
    PPMsgBoxText lpszText;  // the message (markup)
    int nControlsAlignment = PPMSGBOX_ALIGN_CENTER;
    unsigned dwStyle = MB_ICONEXCLAMATION;
    PPMessageBoxArea pControlBk;  // button area
    PPMsgBoxText lpszMoreInfo;    // footer, shown under a More button
    PPMessageBoxArea pMoreInfoBk;
    int nTimeoutSeconds = 0;
    int nDisabledSeconds = 0;
    int bDisableAsCountdown = 0;  // non-zero: the countdown shows in the title
    unsigned dwContextHelpID = 0;
    PPMsgBoxText lpszUserIcon;                                        // id of the program's own icon for MB_USERICON
    PPMsgBoxText lpszCustomButtons;                                   // one caption a line, up to four
    PPMsgBoxText lpszCheckBoxText;                                    // do-not-show-again caption
    const std::map<unsigned, PPMsgBoxText>* pLocalBtnText = nullptr;  // button id -> caption
};
