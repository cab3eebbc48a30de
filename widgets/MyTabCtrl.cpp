/*
 * Extends the tab control with a list of owned controls, each tied to a tab, and shows only the
 * controls of the selected tab. Key and mouse-up messages seen in PreTranslateMessage are posted
 * back to this control, and WindowProc hands them to the focus-move and button-click handlers.
 * Those handlers either move the focus through the current tab's focusable entries in registration
 * order, or post WM_TAB_BUTTON_CLICKED with a control id to the parent. m_focusIndex is the entry
 * the arrows focused last, and it is -1 after a tab change or a Tab, Left or Right key.
 */
#include "widgets/MyTabCtrl.h"

#include "platform/ui/Controls.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

using kestrum::ui::Msg;
using kestrum::ui::MsgKind;

CMyTabCtrl::CMyTabCtrl(kestrum::ui::TabStyle style, QWidget* parent) : CTabCtrl(style, parent)
{
    // Presses on the strip reach the tab bar rather than this widget, so this filter is needed to
    // see them.
    TabBar()->installEventFilter(this);
}

CMyTabCtrl::~CMyTabCtrl()
{
    // Each registered control is deleted here; Qt drops a deleted child from its parent's list, so
    // the base destructor does not delete it a second time.
    for (auto& entry : m_entries)
        delete entry->control;
    m_entries.clear();
}

void CMyTabCtrl::Init()
{
    m_currentTab = 0;
    m_focusIndex = -1;
    m_brush.reset();
    m_themed = IsAppThemed();
    if (m_themed) {
        // The colour the style paints the tab body with, taken from the control's own picture.
        const QImage picture = grab().toImage();
        // The brush is taken only when themed, and only from a picture larger than 5 by 5, so that
        // the pixel at (5, 5) exists.
        if (picture.width() > 5 && picture.height() > 5)
            m_brush = QColor(picture.pixel(5, 5));
    }
    PaintStaticsOnBrush();
}

void CMyTabCtrl::PaintStaticsOnBrush()
{
    // Statics are drawn on the tab's background: transparent over the control.
    if (!m_brush)
        return;
    for (QLabel* label : findChildren<QLabel*>())
        label->setAutoFillBackground(false);
}

void CMyTabCtrl::AddTabControl(QWidget* control, int tab, bool focusable)
{
    if (control == nullptr)
        return;
    control->setParent(this);
    // A control added for another tab stays hidden until that tab is selected.
    control->setVisible(tab == m_currentTab);
    m_entries.push_back(std::make_unique<Entry>(Entry{control, tab, focusable}));
    PaintStaticsOnBrush();
}

void CMyTabCtrl::SelectFocusedTab()
{
    // The arrow walk restarts from the start of the list on every call, even when the tab stays
    // the same.
    m_focusIndex = -1;
    const int tab = GetCurFocus();
    if (tab == m_currentTab)
        return;
    const int old = m_currentTab;
    m_currentTab = tab;
    if (GetCurSel() != tab)
        SetCurSel(tab);
    // Controls of the old tab are hidden and those of the new tab shown; the controls of other
    // tabs are left as they are.
    for (auto& entry : m_entries) {
        if (entry->tab == old)
            entry->control->hide();
        else if (entry->tab == tab)
            entry->control->show();
    }
}

void CMyTabCtrl::OnSelChanged()
{
    SelectFocusedTab();
}

void CMyTabCtrl::mousePressEvent(QMouseEvent* event)
{
    CTabCtrl::mousePressEvent(event);
    SelectFocusedTab();
}

bool CMyTabCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TabBar() && event->type() == QEvent::MouseButtonPress) {
        // After the strip's own handling, like the control's button-down handler.
        QMetaObject::invokeMethod(
            this, [this] { SelectFocusedTab(); }, Qt::QueuedConnection);
    }
    return CTabCtrl::eventFilter(watched, event);
}

bool CMyTabCtrl::PreTranslateMessage(const Msg& msg)
{
    switch (msg.kind) {
    case MsgKind::KeyDown:
        switch (msg.key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        // Returning false lets these keys go on to normal handling; only the arrow position is
        // forgotten.
        case Qt::Key_Right: m_focusIndex = -1; return false;
        case Qt::Key_Escape: return true;  // the settings dialog is not closed
        // Up and Down are posted rather than handled here, with 1 meaning backwards, and both are
        // swallowed.
        case Qt::Key_Up: PostMessage(WM_TAB_FOCUS_MOVE, 1, 0); return true;
        case Qt::Key_Down: PostMessage(WM_TAB_FOCUS_MOVE, 0, 0); return true;
        default: return false;
        }
    case MsgKind::KeyUp:
        // A Space release posts the window the message came from, with 1 marking a keyboard origin
        // so the position test is skipped later.
        if (msg.key == Qt::Key_Space)
            PostMessage(WM_TAB_BUTTON_CLICKED, reinterpret_cast<intptr_t>(msg.window), 1);
        return false;
    case MsgKind::LButtonUp:
        // The release position is kept for the inside test in OnTabButtonClicked.
        m_releasePos = msg.globalPos;
        PostMessage(WM_TAB_BUTTON_CLICKED, reinterpret_cast<intptr_t>(msg.window), 0);
        return false;
    default: return false;
    }
}

intptr_t CMyTabCtrl::WindowProc(unsigned message, intptr_t wParam, intptr_t lParam)
{
    if (message == WM_TAB_BUTTON_CLICKED) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the tab's widget in its integer parameter
        OnTabButtonClicked(reinterpret_cast<QWidget*>(wParam), lParam != 0);
        return 0;
    }
    if (message == WM_TAB_FOCUS_MOVE) {
        OnTabFocusMove(wParam == 1);
        return 0;
    }
    return 0;
}

bool CMyTabCtrl::IsOwnWindow(const QWidget* window) const
{
    // The strip is part of the control's own window.
    return window == this || window == TabBar();
}

void CMyTabCtrl::OnTabButtonClicked(QWidget* window, bool keyboard)
{
    if (window == nullptr)
        return;
    // The window may have gone since the message was posted: only compare the pointer with
    // the windows that exist.
    const bool known = IsOwnWindow(window) || findChildren<QWidget*>().contains(window);
    if (!known)
        return;
    QWidget* subject = IsOwnWindow(window) ? this : window;
    const QRect area(subject->mapToGlobal(QPoint(0, 0)), subject->size());
    // The comparisons are strict, so a mouse release exactly on the border counts as outside and
    // is ignored; a keyboard release skips this test.
    const bool inside = m_releasePos.x() > area.left() && m_releasePos.x() < area.left() + area.width()
                        && m_releasePos.y() > area.top() && m_releasePos.y() < area.top() + area.height();
    if (!inside && !keyboard)
        return;
    // Only a plain enabled push button (or default push button) without other styles passes,
    // and the control's own window.
    bool plainButton = subject == this;
    if (auto* button = qobject_cast<QPushButton*>(subject)) {
        plainButton = button->isEnabled() && !button->isCheckable() && button->icon().isNull() && !button->isFlat()
                      && button->menu() == nullptr;
    }
    if (!plainButton)
        return;
    // The strip and this widget both report the control's own id; a child reports its own.
    const int id = subject == this ? GetDlgCtrlID() : kestrum::ui::ControlId(subject);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_TAB_BUTTON_CLICKED, id, 0);
}

void CMyTabCtrl::OnTabFocusMove(bool backwards)
{
    const int count = static_cast<int>(m_entries.size());
    const int before = m_focusIndex;
    int index = m_focusIndex + (backwards ? -1 : 1);
    // With three entries and no index yet, Down starts at 0 and scans 0, 1, 2, while Up computes
    // -2, is clamped to 0 and checks only entry 0. With an empty list the loop makes no pass.
    index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    for (int i = index; i >= 0 && i < count; i += backwards ? -1 : 1) {
        const Entry& entry = *m_entries[i];
        if (entry.tab == m_currentTab && entry.focusable) {
            entry.control->setFocus();
            m_focusIndex = i;
            return;
        }
    }
    // When no focusable entry of the current tab lies ahead, the focus and the index stay as they
    // were.
    m_focusIndex = before;
}
