/*
 * Builds and runs the modal dialog behind the HTML message box. The constructor resolves texts and
 * wraps the message in markup with the icon. CreateControls then measures the header, message and
 * footer HTML, creates the buttons and the optional check box, and fixes the client size;
 * PlaceControls sizes, centres and lays out the dialog from that size, so it must run after
 * CreateControls. paintEvent draws a cached background image and then each visible HTML area. A
 * one-second timer drives the countdown for a disable time or a timeout, and End stores any "do
 * not show again" answer before closing.
 */
#include "widgets/CPPMessageBoxTemplate.h"

#include "core/WriteLog.h"
#include "platform/UrlOpener.h"
#include "platform/ui/QtDrawSurface.h"
#include "platform/ui/ResourceImages.h"
#include "widgets/HtmlSizes.h"
#include "widgets/MessageBoxSuppression.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Links a button id to the string id loaded through hInstanceStrings and to the English caption
// used when nothing is loaded.
struct ButtonText {
    int id;
    unsigned captionId;
    const char16_t* english;
};

// ButtonCaption scans this table in order. IDLESS supplies the More button's caption while the
// footer is open.
constexpr ButtonText kButtonTexts[] = {
    {IDOK, 9001, u"OK"},
    {IDCANCEL, 9002, u"Cancel"},
    {IDIGNORE, 9003, u"Ignore"},
    {IDRETRY, 9004, u"Retry"},
    {IDABORT, 9005, u"Abort"},
    {IDHELP, 9006, u"Help"},
    {IDYES, 9007, u"Yes"},
    {IDNO, 9008, u"No"},
    {IDCONTINUE, 9009, u"Continue"},
    {IDMORE, 9010, u"More >>"},
    {IDLESS, 9011, u"<< More"},
    {IDYESTOALL, 9013, u"Yes to all"},
    {IDNOTOALL, 9014, u"No to all"},
    {IDTRYAGAIN, 9015, u"Try again"},
    {IDREPORT, 9016, u"Report"},
    {IDIGNOREALL, 9017, u"Ignore all"},
    {IDSKIP, 9018, u"Skip"},
    {IDSKIPALL, 9019, u"Skip all"},
};
constexpr unsigned kCheckBoxCaptionId = 9012;
constexpr const char16_t* kCheckBoxCaption = u"Do not show again";
constexpr unsigned kCountdownFormatId = 9020;
// %s takes the caption and %d the seconds left; FormatCaption fills only the first of each.
constexpr const char16_t* kCountdownFormat = u"%s (%d seconds remaining)";

QString Q(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// "%s" and "%d" of a caption format, filled in order.
std::u16string FormatCaption(std::u16string format, const std::u16string& text, int number)
{
    // Example: FormatCaption(u"%s = %d", u"OK", 5) gives "OK = 5".
    if (const auto s = format.find(u"%s"); s != std::u16string::npos)
        format.replace(s, 2, text);
    if (const auto d = format.find(u"%d"); d != std::u16string::npos)
        format.replace(d, 2, QString::number(number).toStdU16String());
    return format;
}

int IconFor(unsigned style, const std::u16string& userIcon)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONINFORMATION: return IDI_ASTERISK;
    // A user icon is given as a number in text; text that QString::toInt cannot parse gives 0,
    // which means no icon.
    case MB_USERICON: return userIcon.empty() ? 0 : QString::fromStdU16String(userIcon).toInt();
    default: return 0;
    }
}

struct ButtonSet {
    std::vector<int> ids;
    bool closeAllowed;
};

// The low type bits pick the button set, and closeAllowed says whether Escape and the close box
// may cancel. For example, type 3 with PPMB_YESTOALL gives Yes, Yes to all, No, Cancel, and close
// is allowed. An unknown type gives no buttons.
ButtonSet ButtonsOfStyle(unsigned style)
{
    const bool yesToAll = style & PPMB_YESTOALL, noToAll = style & PPMB_NOTOALL;
    auto yesNo = [&](bool withCancel) {
        std::vector<int> ids{IDYES};
        if (yesToAll)
            ids.push_back(IDYESTOALL);
        ids.push_back(IDNO);
        if (noToAll)
            ids.push_back(IDNOTOALL);
        if (withCancel)
            ids.push_back(IDCANCEL);
        return ids;
    };
    switch (style & MB_TYPEMASK) {
    case 0: return {{IDOK}, true};
    case 1: return {{IDOK, IDCANCEL}, true};
    case 2: return {{IDABORT, IDRETRY, IDIGNORE}, false};
    case 3: return {yesNo(true), true};
    case 4: return {yesNo(false), false};
    case 5: return {{IDRETRY, IDCANCEL}, true};
    case 6: return {{IDCANCEL, IDRETRY, IDCONTINUE}, true};
    case 7: return {{IDCONTINUE, IDABORT}, false};
    case 8: return {{IDSKIP, IDSKIPALL, IDCANCEL}, true};
    case 9: return {{IDIGNORE, IDIGNOREALL, IDCANCEL}, true};
    default: return {{}, false};
    }
}

// The screen the box is centred on: its owner's, or the primary one without an owner.
const QScreen* BoxScreen(const QWidget* owner)
{
    if (owner == nullptr)
        return QGuiApplication::primaryScreen();
    const QWidget* window = owner->window();
    // screenAt returns null when the window's centre is on no screen, so the window's own screen
    // is used instead.
    if (const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    return window->screen();
}

int ScreenLogPixelsY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The primary screen's logical vertical DPI, at least 1, or 96 when there is no screen.
    return screen ? std::max(1, qRound(screen->logicalDotsPerInchY())) : 96;
}

}  // namespace

CPPMessageBoxTemplate::CPPMessageBoxTemplate(const PPMessageBoxParams& params)
    : QDialog(params.hParentWnd), m_params(params)
{
    // The DPI must be known first, because the font and every draw surface are sized by it.
    m_logPixelsY = ScreenLogPixelsY();
    m_font = PlainTextFont(m_logPixelsY);
    setFont(m_font);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The drawers call through m_urlOpener when a link is used, so SetUrlOpener can replace this
    // opener after construction.
    m_urlOpener = [](const std::u16string& url) {
        return OpenUrlInDesktop(QString::fromStdU16String(url).toStdString());
    };

    m_caption = Resolve(m_params.lpszCaption);
    m_iconId = IconFor(m_params.dwStyle, Resolve(m_params.lpszUserIcon));

    // Countdown: the disable time, replaced by the timeout when there is one.
    m_countdown = std::max(0, m_params.nDisabledSeconds);
    if (m_params.nTimeoutSeconds > 0)
        m_countdown = m_params.nTimeoutSeconds;

    auto makeDrawer = [this]() {
        auto drawer = std::make_unique<CPPHtmlDrawer>();
        // A change of link state repaints the whole dialog.
        drawer->SetLinkNotify([this](int) { update(); });
        drawer->SetUrlOpener([this](const std::u16string& url) { return m_urlOpener && m_urlOpener(url); });
        return drawer;
    };
    m_header = makeDrawer();
    m_message = makeDrawer();
    m_footer = makeDrawer();
    // The message breaks only at its line breaks; only a line wider than the screen the box is on
    // wraps, at that width, so that the box never runs off the screen with its buttons.
    if (const QScreen* screen = BoxScreen(parentWidget()))
        m_message->SetMaxWidth(screen->availableGeometry().width() - 2 * kHtmlPadding - 1);

    std::u16string text = Resolve(m_params.lpszText);
    if (m_params.dwStyle & MB_RIGHT)
        text = u"<right>" + text + u"</right>";
    // With an icon, the message becomes the second cell of a two-cell table whose first cell holds
    // the icon, kSystemIconSize wide.
    if (m_iconId != 0)
        text = u"<table cellpadding=" + QString::number(kCellPadding).toStdU16String() + u"><tr><td width="
               + QString::number(kSystemIconSize).toStdU16String() + u"><icon idres="
               + QString::number(m_iconId).toStdU16String() + u"></td><td>" + text + u"</td></tr></table>";
    m_messageHtml = text;

    // This must come before the title logic below, because CreateControls sets m_closeAllowed from
    // the button set and fills m_buttons, which DefaultButtonId reads.
    CreateControls();

    // Title, and whether closing is allowed while a disable time runs.
    m_closeAllowedByButtons = m_closeAllowed;
    std::u16string title = m_caption;
    // In countdown style the title shows the time left and closing is refused. Otherwise closing
    // is refused only when the disabled default button is Cancel, so Escape cannot stand in for
    // it.
    if (m_params.nDisabledSeconds > 0) {
        if (m_params.bDisableAsCountdown) {
            title = FormatCaption(CountdownCaption(), m_caption, m_countdown);
            m_closeAllowed = false;
        } else if (DefaultButtonId() == IDCANCEL) {
            m_closeAllowed = false;
        }
    }
    setWindowTitle(Q(title));
    // The program's icon in the caption bar, whatever the style and whether or not an owner
    // would lend its own.
    setWindowIcon(kestrum::ui::LoadIconResource(128));

    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (m_closeAllowed)
        flags |= Qt::WindowCloseButtonHint;  // without it the close box is greyed
    if (m_params.dwStyle & MB_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setModal(true);

    // PlaceControls uses the client size that CreateControls computed.
    PlaceControls();

    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // The timer runs only when there is something to count down.
    if (m_countdown > 0)
        m_timer.start(1000);
}

CPPMessageBoxTemplate::~CPPMessageBoxTemplate() = default;

std::u16string CPPMessageBoxTemplate::Resolve(const PPMsgBoxText& text) const
{
    // An explicit text wins over an id, and an id is loaded only when resources are allowed and a
    // loader is set.
    if (text.text)
        return *text.text;
    if (text.id != 0 && !(m_params.dwStyle & PPMB_NORESOURCE) && m_params.hInstanceStrings)
        return m_params.hInstanceStrings(text.id);
    return {};  // an id that cannot be loaded gives an empty text
}

// Looks for a caption in three places in turn: a non-empty entry in pLocalBtnText, then the
// table's string loaded through hInstanceStrings, then the table's English text. An id not in the
// table gives an empty caption.
std::u16string CPPMessageBoxTemplate::ButtonCaption(int id) const
{
    if (m_params.pLocalBtnText) {
        const auto it = m_params.pLocalBtnText->find(static_cast<unsigned>(id));
        if (it != m_params.pLocalBtnText->end()) {
            std::u16string mapped = Resolve(it->second);
            if (!mapped.empty())
                return mapped;
        }
    }
    for (const auto& b : kButtonTexts) {
        if (b.id != id)
            continue;
        if (!(m_params.dwStyle & PPMB_NORESOURCE) && m_params.hInstanceStrings) {
            std::u16string loaded = m_params.hInstanceStrings(b.captionId);
            if (!loaded.empty())
                return loaded;
        }
        return b.english;
    }
    return {};
}

std::u16string CPPMessageBoxTemplate::CountdownCaption() const
{
    if (!(m_params.dwStyle & PPMB_NORESOURCE) && m_params.hInstanceStrings) {
        std::u16string loaded = m_params.hInstanceStrings(kCountdownFormatId);
        if (!loaded.empty())
            return loaded;
    }
    return kCountdownFormat;
}

int CPPMessageBoxTemplate::DefaultButtonId() const
{
    // Gives 0 when there are no buttons, so callers need no index check.
    return m_buttons.empty() ? 0 : m_buttons[m_defaultIndex].id;
}

void CPPMessageBoxTemplate::CreateControls()
{
    // Measuring needs a painter; a 1x1 scratch image provides one without drawing anything on
    // screen.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QtDrawSurface surface(painter, m_logPixelsY);
    int contentWidth = 0;

    if (m_params.nHeaderHeight > 0) {
        m_headerHtml = Resolve(m_params.lpszHeaderText);
        DrawSize size;
        m_header->MeasureHtml(surface, m_headerHtml, &size);
        // The header is at least nHeaderHeight tall. With nHeaderHeight 1 and a measured height of
        // 20, it is 20 + 2 * kHtmlPadding.
        m_headerHeight = std::max(m_params.nHeaderHeight, size.cy + 2 * kHtmlPadding);
        contentWidth = size.cx + 2 * kHtmlPadding;
    }
    if (!m_messageHtml.empty()) {
        DrawSize size;
        m_message->MeasureHtml(surface, m_messageHtml, &size);
        m_messageHeight = size.cy + 2 * kHtmlPadding;
        contentWidth = std::max(contentWidth, size.cx + 2 * kHtmlPadding);
    }

    // Custom captions, one a line (up to four), replace the style's button set.
    std::vector<std::u16string> customCaptions;
    std::u16string custom = Resolve(m_params.lpszCustomButtons);
    std::erase(custom, u'\r');
    // Carriage returns are stripped, the text splits at line feeds, and empty lines are skipped.
    // "Save\r\n\r\nDiscard" gives Save and Discard. After the last line, pos goes past the end and
    // the loop stops.
    for (size_t pos = 0; !custom.empty() && pos <= custom.size() && customCaptions.size() < 4;) {
        const size_t end = std::min(custom.find(u'\n', pos), custom.size());
        if (end > pos)
            customCaptions.push_back(custom.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<int> ids;
    if (!customCaptions.empty()) {
        for (size_t i = 0; i < customCaptions.size(); ++i)
            ids.push_back(IDCUSTOM1 + static_cast<int>(i));
        // With custom buttons there is no Cancel, so Escape and the close box are refused.
        m_closeAllowed = false;
    } else {
        const ButtonSet set = ButtonsOfStyle(m_params.dwStyle);
        ids = set.ids;
        m_closeAllowed = set.closeAllowed;
    }
    if (m_params.dwStyle & MB_HELP)
        ids.push_back(IDHELP);
    // Report needs an owner, because OnButton posts its event there.
    if (m_params.nReportMsg != 0 && m_params.hParentWnd)
        ids.push_back(IDREPORT);

    const std::u16string footer = Resolve(m_params.lpszMoreInfo);
    if (!footer.empty()) {
        m_footerHtml = footer;
        DrawSize size;
        m_footer->MeasureHtml(surface, m_footerHtml, &size);
        m_footerHeight = size.cy + 2 * kHtmlPadding;
        contentWidth = std::max(contentWidth, size.cx + 2 * kHtmlPadding);
        // The footer is measured now but stays hidden until More opens it.
        ids.push_back(IDMORE);
    }

    const bool separatedButtons =
        m_params.pControlBk.nSepType != PPMSGBOX_SEP_NONE || m_params.pControlBk.nEffectBk != -1;
    // A separator or an effect on the control area doubles the margin above the buttons.
    m_buttonAreaHeight = separatedButtons ? 2 * kButtonMargin : kButtonMargin;
    const QFontMetrics metrics(m_font);
    if (m_params.dwStyle & PPMB_DONOTSHOWAGAIN) {
        m_buttonAreaHeight += kButtonMargin + kCheckBoxSize;
        std::u16string caption = Resolve(m_params.lpszCheckBoxText);
        // The check box caption comes from lpszCheckBoxText, then from the loaded string, then
        // from the English text. The 40 pixels leave room for the box beside it.
        if (caption.empty() && !(m_params.dwStyle & PPMB_NORESOURCE) && m_params.hInstanceStrings)
            caption = m_params.hInstanceStrings(kCheckBoxCaptionId);
        if (caption.empty())
            caption = kCheckBoxCaption;
        contentWidth = std::max(contentWidth, metrics.horizontalAdvance(Q(caption)) + 40);
        m_checkBox = new QCheckBox(this);
        m_checkBox->setChecked(m_params.dwStyle & PPMB_DONOTSHOWAGAIN_CHECKED);
        m_checkLabel = new QLabel(Q(caption), this);
        m_checkLabel->setFont(m_font);
        m_checkLabel->adjustSize();
    }

    // Buttons, all of the largest size needed, at least 80 x 23.
    int width = kMinButtonWidth, height = kMinButtonHeight;
    for (int id : ids) {
        const std::u16string caption = id >= IDCUSTOM1 && id < IDCUSTOM1 + 4
                                           ? customCaptions[static_cast<size_t>(id - IDCUSTOM1)]
                                           : ButtonCaption(id);
        const QSize text = metrics.size(Qt::TextSingleLine, Q(caption));
        // Captions scale like a standard 80 x 23 button around 45 x 13 of text. A caption 90
        // pixels wide gives MulDiv(90, 80, 45) = 160.
        width = std::max(width, MulDiv(text.width(), 80, 45));
        height = std::max(height, MulDiv(text.height(), 23, 13));
    }
    m_buttonSize = QSize(width, height);

    // Bits 8 to 11 of the style give the default button's position. A value of 1 picks the second
    // button; a value past the last button falls back to the first.
    const unsigned defaultNumber = (m_params.dwStyle >> 8) & 0xF;
    m_defaultIndex = defaultNumber < ids.size() ? defaultNumber : 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const int id = ids[i];
        const std::u16string caption = (id >= IDCUSTOM1 && id < IDCUSTOM1 + 4)
                                           ? customCaptions[static_cast<size_t>(id - IDCUSTOM1)]
                                           : ButtonCaption(id);
        auto* button = new QPushButton(Q(caption), this);
        button->setFont(m_font);
        // Without auto-default, focusing a button does not make it the default, so Enter keeps
        // pressing the chosen default button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        m_buttons.push_back({id, button});
    }
    if (!m_buttons.empty()) {
        QPushButton* def = m_buttons[m_defaultIndex].widget;
        // Saved before any countdown text replaces it, so Tick can put it back.
        m_defaultCaption = def->text().toStdU16String();
        if (m_params.nDisabledSeconds <= 0)
            def->setDefault(true);
        if (m_countdown > 0)
            def->setText(Q(FormatCaption(u"%s = %d", m_defaultCaption, m_countdown)));
        // Countdown style disables every button except Help; otherwise only the default button
        // waits.
        if (m_params.nDisabledSeconds > 0) {
            if (m_params.bDisableAsCountdown) {
                for (auto& b : m_buttons)
                    if (b.id != IDHELP)
                        b.widget->setEnabled(false);
            } else {
                def->setEnabled(false);
            }
        }
    }

    const int n = static_cast<int>(m_buttons.size());
    // Each button takes its width plus a gap, and one more gap closes the row. Three 80-pixel
    // buttons need 3 * (80 + gap) + gap.
    m_clientWidth = std::max(contentWidth, n * (m_buttonSize.width() + kButtonGap) + kButtonGap);
    // This height leaves out the footer, which is added only while the footer is open.
    m_clientHeight = m_headerHeight + m_messageHeight + m_buttonAreaHeight + m_buttonSize.height();
}

void CPPMessageBoxTemplate::PlaceControls()
{
    setFixedSize(m_clientWidth, m_clientHeight + (m_footerExpanded ? m_footerHeight : 0));

    // Centre on the owner's window, or on the screen.
    QRect around;
    if (parentWidget())
        around = parentWidget()->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    // Centres the box in the frame or screen, using the height without the footer.
    if (around.isValid())
        move((around.right() + 1 - m_clientWidth - around.left()) / 2 + around.left(),
             (around.bottom() + 1 - m_clientHeight - around.top()) / 2 + around.top());

    const bool checkBelow = m_checkBox && (m_params.dwStyle & PPMB_CHECKBOX_BELOW);
    // The button row sits one margin above the bottom, and moves up when the check box goes below
    // it.
    int top = m_clientHeight - kButtonMargin - m_buttonSize.height();
    if (checkBelow)
        top -= kCheckBoxSize + kButtonMargin;
    const int n = static_cast<int>(m_buttons.size());
    const int rowWidth = n * m_buttonSize.width() + std::max(0, n - 1) * kButtonGap;
    int x = (m_clientWidth - rowWidth) / 2;
    if (m_params.nControlsAlignment == PPMSGBOX_ALIGN_LEFT)
        x = kButtonGap;
    else if (m_params.nControlsAlignment == PPMSGBOX_ALIGN_RIGHT)
        x = m_clientWidth - kButtonGap - rowWidth;
    for (const auto& b : m_buttons) {
        b.widget->setGeometry(x, top, m_buttonSize.width(), m_buttonSize.height());
        x += m_buttonSize.width() + kButtonGap;
    }
    if (m_checkBox) {
        // The check box sits one margin above the bottom, or one margin above the button row.
        const int bottom = checkBelow ? m_clientHeight - kButtonMargin : top - kButtonMargin;
        m_checkBox->setGeometry(kCheckBoxMargin, bottom - kCheckBoxSize, kCheckBoxSize, kCheckBoxSize);
        m_checkLabel->move(kCheckBoxMargin + kCheckBoxSize + kCheckBoxSize / 2, bottom - kCheckBoxSize);
    }
    // A disabled button cannot take focus, so focus is set only when the default button is
    // enabled.
    if (!m_buttons.empty() && m_buttons[m_defaultIndex].widget->isEnabled())
        m_buttons[m_defaultIndex].widget->setFocus();
}

QRect CPPMessageBoxTemplate::MessageRect() const
{
    // QRect corners are inclusive, hence the minus one on the right and bottom.
    return QRect(QPoint(kHtmlPadding, m_headerHeight + kHtmlPadding),
                 QPoint(m_clientWidth - kHtmlPadding - 1, m_headerHeight + m_messageHeight - kHtmlPadding - 1));
}

void CPPMessageBoxTemplate::SetUrlOpener(std::function<bool(const std::u16string&)> opener)
{
    m_urlOpener = std::move(opener);
}

void CPPMessageBoxTemplate::OnButton(int id)
{
    // Help and Report act and leave the box open, and More toggles the footer. Every other id
    // closes the box.
    switch (id) {
    case IDHELP:
        // There are no help files on this system.
        WriteLog("Message box: no help file for context %u\n", m_params.dwContextHelpID);
        return;
    case IDREPORT:
        if (m_params.hParentWnd)
            QCoreApplication::postEvent(m_params.hParentWnd, new QEvent(static_cast<QEvent::Type>(
                                                                 QEvent::User + (m_params.nReportMsg & 0xFFF))));
        return;
    case IDMORE:
        m_footerExpanded = !m_footerExpanded;
        for (auto& b : m_buttons)
            if (b.id == IDMORE)
                b.widget->setText(Q(ButtonCaption(m_footerExpanded ? IDLESS : IDMORE)));
        setFixedSize(m_clientWidth, m_clientHeight + (m_footerExpanded ? m_footerHeight : 0));
        update();
        return;
    default: End(id);
    }
}

void CPPMessageBoxTemplate::End(int id)
{
    m_timer.stop();
    int result = id;
    // When the check box is ticked, the answer is stored with the checked flag and returned with
    // it, so the caller sees the flag. Later calls to ShowPPMessageBox return the stored value
    // without showing the box.
    if (m_checkBox && m_checkBox->isChecked()) {
        const unsigned value = static_cast<unsigned>(id) | PPMB_DONOTSHOWAGAIN_CHECKED;
        StoreMessageBoxSuppression(m_params.lpszModuleName, m_params.lpszCompanyName, m_params.dwMsgId, value);
        result = static_cast<int>(value);
    }
    done(result);
}

// When closing is refused, Escape and the close box do nothing and the box stays open.
void CPPMessageBoxTemplate::reject()
{
    // Escape and the close box count as Cancel, and only where the buttons allow closing.
    if (m_closeAllowed)
        End(IDCANCEL);
}

void CPPMessageBoxTemplate::Tick()
{
    // The count drops before the test, so a start of 3 updates the text at 2 and 1 and finishes at
    // 0.
    --m_countdown;
    if (m_buttons.empty()) {
        m_timer.stop();
        return;
    }
    QPushButton* def = m_buttons[m_defaultIndex].widget;
    if (m_countdown > 0) {
        if (m_params.nDisabledSeconds > 0 && m_params.bDisableAsCountdown)
            setWindowTitle(Q(FormatCaption(CountdownCaption(), m_caption, m_countdown)));
        else
            def->setText(Q(FormatCaption(u"%s = %d", m_defaultCaption, m_countdown)));
        return;
    }
    m_timer.stop();
    // When a disable time ends, the buttons, title and closing rule are restored. When a timeout
    // ends, the default button is pressed.
    if (m_params.nDisabledSeconds > 0) {
        m_closeAllowed = m_closeAllowedByButtons;
        setWindowTitle(Q(m_caption));
        def->setText(Q(m_defaultCaption));
        for (auto& b : m_buttons)
            b.widget->setEnabled(true);
        def->setDefault(true);
        def->setFocus();
    } else {
        def->setText(Q(m_defaultCaption));
        OnButton(m_buttons[m_defaultIndex].id);
    }
}

void CPPMessageBoxTemplate::DrawSeparator(DrawSurface& surface, const PPMessageBoxArea& area, int top)
{
    // A caption is drawn twice, in highlight colour one pixel down and right and in shadow colour
    // on top, with a line on each side kept 4 pixels clear of it. Without a caption, one line
    // spans the width.
    if (area.nSepType == PPMSGBOX_SEP_NONE)
        return;
    const std::u16string caption = Resolve(area.sSepText);
    const int textWidth = caption.empty() ? 0 : surface.GetTextExtent(caption).cx;
    const int left = kHtmlPadding, right = m_clientWidth - kHtmlPadding;
    int textLeft = left;
    if (area.nSepAlign == PPMSGBOX_ALIGN_RIGHT)
        textLeft = right - textWidth;
    else if (area.nSepAlign == PPMSGBOX_ALIGN_CENTER)
        textLeft = (m_clientWidth - textWidth) / 2;
    const int textHeight = surface.GetTextMetrics().height;
    // With a caption, the line runs through the middle of the text height.
    const int lineY = caption.empty() ? top : top + textHeight / 2;
    auto line = [&](int from, int to) {
        if (to <= from)
            return;
        switch (area.nSepType) {
        case PPMSGBOX_SEP_ETCHED:
            // An etched line is a shadow row above a highlight row.
            surface.FillSolidRect({from, lineY, to, lineY + 1}, surface.SysColor(COLOR_BTNSHADOW));
            surface.FillSolidRect({from, lineY + 1, to, lineY + 2}, surface.SysColor(COLOR_BTNHIGHLIGHT));
            break;
        case PPMSGBOX_SEP_BLACK: surface.FillSolidRect({from, lineY, to, lineY + 1}, RGB(0, 0, 0)); break;
        default: surface.FillSolidRect({from, lineY, to, lineY + 1}, RGB(255, 255, 255)); break;
        }
    };
    if (caption.empty()) {
        line(left, right);
        return;
    }
    // The caption in the embossed look of disabled text, the line beside it.
    surface.SetBkMode(1);
    surface.SetTextColor(surface.SysColor(COLOR_BTNHIGHLIGHT));
    surface.TextOut(textLeft + 1, top + 1, caption);
    surface.SetTextColor(surface.SysColor(COLOR_BTNSHADOW));
    surface.TextOut(textLeft, top, caption);
    line(left, textLeft - 4);
    line(textLeft + textWidth + 4, right);
}

QImage CPPMessageBoxTemplate::Background()
{
    const int fullHeight = m_clientHeight + m_footerHeight;
    // The image is cached and rebuilt only when it is missing or its height differs. Its height
    // always includes the footer, so opening More needs no rebuild.
    if (!m_background.isNull() && m_background.height() == fullHeight)
        return m_background;
    QImage image(m_clientWidth, fullHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QtDrawSurface surface(painter, m_logPixelsY);
    CPPDrawManager& dm = m_message->DrawManager();
    const DrawRect whole{0, 0, m_clientWidth, fullHeight};
    const PPMessageBoxArea& bk = m_params.pMsgBoxBk;
    // An effect of -1 means a plain button-face fill.
    if (bk.nEffectBk == -1)
        surface.FillSolidRect(whole, surface.SysColor(COLOR_BTNFACE));
    else
        dm.FillEffect(surface, bk.nEffectBk, whole, bk.crStartBk, bk.crMidBk, bk.crEndBk);
    auto areaFill = [&](const PPMessageBoxArea& area, const DrawRect& rect) {
        if (area.nEffectBk != -1)
            dm.FillEffect(surface, area.nEffectBk, rect, area.crStartBk, area.crMidBk, area.crEndBk);
    };
    if (m_headerHeight > 0) {
        areaFill(m_params.pHeaderBk, {0, 0, m_clientWidth, m_headerHeight});
        // The header separator sits 2 pixels above the header's bottom.
        DrawSeparator(surface, m_params.pHeaderBk, m_headerHeight - 2);
    }
    const int messageBottom = m_headerHeight + m_messageHeight;
    areaFill(m_params.pControlBk, {0, messageBottom, m_clientWidth, m_clientHeight});
    DrawSeparator(surface, m_params.pControlBk, messageBottom);
    if (m_footerHeight > 0) {
        areaFill(m_params.pMoreInfoBk, {0, m_clientHeight, m_clientWidth, fullHeight});
        DrawSeparator(surface, m_params.pMoreInfoBk, m_clientHeight);
    }
    // The painter must finish before the image is copied out.
    painter.end();
    m_background = image;
    return m_background;
}

void CPPMessageBoxTemplate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_params.dwStyle & MB_SETFOREGROUND) {
        raise();
        activateWindow();
    }
}

void CPPMessageBoxTemplate::paintEvent(QPaintEvent*)
{
    // Paint through an off-screen image: background, then each area's markup.
    QImage frame = Background();
    {
        QPainter painter(&frame);
        QtDrawSurface surface(painter, m_logPixelsY);
        if (m_headerHeight > 0)
            m_header->Draw(surface,
                           {kHtmlPadding, kHtmlPadding, m_clientWidth - kHtmlPadding, m_headerHeight - kHtmlPadding});
        if (m_messageHeight > 0)
            m_message->Draw(surface, {kHtmlPadding, m_headerHeight + kHtmlPadding, m_clientWidth - kHtmlPadding,
                                      m_headerHeight + m_messageHeight - kHtmlPadding});
        if (m_footerExpanded && m_footerHeight > 0)
            m_footer->Draw(surface, {kHtmlPadding, m_clientHeight + kHtmlPadding, m_clientWidth - kHtmlPadding,
                                     m_clientHeight + m_footerHeight - kHtmlPadding});
    }
    QPainter widgetPainter(this);
    widgetPainter.drawImage(0, 0, frame);
}

void CPPMessageBoxTemplate::ForEachArea(const std::function<void(CPPHtmlDrawer&)>& f)
{
    // Only visible areas take part, so links in a closed footer ignore the mouse.
    if (m_headerHeight > 0)
        f(*m_header);
    if (m_messageHeight > 0)
        f(*m_message);
    if (m_footerExpanded && m_footerHeight > 0)
        f(*m_footer);
}

void CPPMessageBoxTemplate::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    bool hand = false;
    // The call comes before || so that every area sees the move, even after an earlier area has
    // found a link.
    ForEachArea([&](CPPHtmlDrawer& d) { hand = d.OnMouseMove({p.x(), p.y()}) || hand; });
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void CPPMessageBoxTemplate::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        ForEachArea([&](CPPHtmlDrawer& d) {
            const int index = d.HitTestLink({p.x(), p.y()});
            if (index >= 0)
                d.JumpToLink(index);
        });
    }
    // The press still goes to QDialog after any link jump.
    QDialog::mousePressEvent(event);
}
