/*
 * CTabCtrl puts a QTabBar child along one edge and paints the tab-widget frame over the rest of
 * the control. The control keeps its own selection in m_current. A user's change arrives through
 * the bar's currentChanged signal and OnBarCurrentChanged, which asks OnSelChanging and may put
 * the old tab back. Changes the code makes itself set m_quiet around the bar call, so no hook runs
 * and m_current is set directly.
 */
#include "platform/ui/TabCtrl.h"

#include <QKeyEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace kestrum::ui {

TabStyle TabStyleFromTemplate(const ControlTemplate& control)
{
    TabStyle style;
    style.vertical = control.HasStyle("vertical");
    style.right = control.HasStyle("right");
    style.bottom = control.HasStyle("bottom");
    return style;
}

CTabCtrl::CTabCtrl(TabStyle style, QWidget* parent) : QWidget(parent), m_style(style)
{
    m_bar = new QTabBar(this);
    // paintEvent draws the frame itself, so the bar draws no base line of its own.
    m_bar->setDrawBase(false);
    m_bar->setFocusPolicy(Qt::NoFocus);  // the control takes the focus, as one window
    m_bar->setExpanding(false);
    if (style.vertical)
        m_bar->setShape(style.right ? QTabBar::RoundedEast : QTabBar::RoundedWest);
    else if (style.bottom)
        m_bar->setShape(QTabBar::RoundedSouth);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int index) { OnBarCurrentChanged(index); });
    // Registers this widget so CWnd lookups by widget find the control; the destructor removes it.
    Attach(this);
}

CTabCtrl::~CTabCtrl()
{
    Detach();
}

int CTabCtrl::InsertItem(int index, const QString& text)
{
    if (index < 0)
        return -1;
    // Inserting into an empty bar makes QTabBar select tab 0 and emit currentChanged; m_quiet
    // turns that into a silent selection.
    m_quiet = true;
    // An index past the end appends: inserting at 7 into 3 tabs gives index 3.
    const int at = m_bar->insertTab(std::min(index, m_bar->count()), text);
    m_quiet = false;
    // Re-read because inserting before the selected tab shifts its index.
    m_current = m_bar->currentIndex();
    PlaceBar();
    return at;
}

bool CTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= m_bar->count())
        return false;
    m_quiet = true;
    m_bar->removeTab(index);
    m_quiet = false;
    // Removing the selected tab lets the bar pick another; m_current follows without hooks and
    // becomes -1 when the last tab goes.
    m_current = m_bar->currentIndex();
    PlaceBar();
    return true;
}

int CTabCtrl::GetItemCount() const
{
    return m_bar->count();
}

int CTabCtrl::GetCurSel() const
{
    return m_current;
}

int CTabCtrl::SetCurSel(int index)
{
    const int previous = m_current;
    // An invalid index returns -1 and leaves the selection as it was.
    if (index < 0 || index >= m_bar->count())
        return -1;
    m_quiet = true;
    m_bar->setCurrentIndex(index);
    m_quiet = false;
    m_current = index;
    return previous;
}

QRect CTabCtrl::GetItemRect(int index) const
{
    if (index < 0 || index >= m_bar->count())
        return {};
    // tabRect is in the bar's coordinates; shifting by the bar's position gives control
    // coordinates.
    return m_bar->tabRect(index).translated(m_bar->pos());
}

void CTabCtrl::OnBarCurrentChanged(int index)
{
    if (m_quiet)
        return;
    const int previous = m_current;
    // With no old selection there is nothing to veto. On a veto, restoring the old index re-emits
    // currentChanged; m_quiet makes that call return at once, and m_current is never changed.
    if (previous != -1 && !OnSelChanging()) {
        m_quiet = true;
        m_bar->setCurrentIndex(previous);
        m_quiet = false;
        return;
    }
    m_current = index;
    OnSelChanged();
}

void CTabCtrl::PlaceBar()
{
    const QSize hint = m_bar->sizeHint();
    if (m_style.vertical) {
        const int x = m_style.right ? width() - hint.width() : 0;
        // The bar starts 2 pixels in and is cut to the control's length minus 2. For example, a
        // control 100 high with a hint of 150 gives a bar 98 high.
        m_bar->setGeometry(x, 2, hint.width(), std::min(hint.height(), height() - 2));
    } else {
        const int y = m_style.bottom ? height() - hint.height() : 0;
        m_bar->setGeometry(2, y, std::min(hint.width(), width() - 2), hint.height());
    }
}

void CTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBar();
}

void CTabCtrl::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    // The frame covers everything from the bar's inner edge outwards. For example, a top bar whose
    // bottom is 23 leaves a frame from y 23 down.
    QRect area = rect();
    const QRect bar = m_bar->geometry();
    if (m_style.vertical) {
        if (m_style.right)
            area.setRight(bar.left());
        else
            area.setLeft(bar.right());
    } else if (m_style.bottom) {
        area.setBottom(bar.top());
    } else {
        area.setTop(bar.bottom());
    }
    option.rect = area;
    option.tabBarSize = bar.size();
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void CTabCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    OnSetFocus();
}

void CTabCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

void CTabCtrl::keyPressEvent(QKeyEvent* event)
{
    // Left and Right move the selection, as in the system's tab control.
    const int count = m_bar->count();
    // The bar call here is not quiet, so the change goes through OnBarCurrentChanged and can be
    // vetoed. At either end the index is clamped, and the key is still consumed.
    if (count > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        const int next = std::clamp(m_current + step, 0, count - 1);
        if (next != m_current)
            m_bar->setCurrentIndex(next);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kestrum::ui
