/*
 * A tab control whose tabs each carry a page window. Four lists indexed by tab position stay in
 * step: the page with its delete flag, the caller's page id, a guarded pointer to the page window,
 * and the widget to refocus. On a selection change the old page is hidden and its focus saved, and
 * the new page is resized to the control, shown and refocused. Virtual hooks are told at each of
 * these steps.
 */
#include "widgets/TabPageSSL.h"

#include <QApplication>
#include <QDialog>

using kestrum::ui::TabStyle;

QRect TabPageRect(const TabStyle& style, const QRect& tabRect, int rows, int cx, int cy)
{
    if (style.vertical) {
        // The page fills the control minus a 4-pixel margin and the band of tab rows. For a
        // horizontal control with 2 rows of 20-pixel tabs at 300 by 200, the band is 40 and the
        // page is (4, 44, 292, 152); with tabs at the bottom it is (4, 4, 292, 152).
        const int band = rows * tabRect.width();
        return QRect(style.right ? 4 : band + 4, 4, cx - band - 8, cy - 8);
    }
    const int band = rows * tabRect.height();
    return QRect(4, style.bottom ? 4 : band + 4, cx - 8, cy - band - 8);
}

CTabCtrlSSL::CTabCtrlSSL(TabStyle style, QWidget* parent) : CTabCtrl(style, parent)
{}

CTabCtrlSSL::~CTabCtrlSSL()
{
    // Pages DestroyPages did not take: from the last to the first, while their windows still exist.
    for (int index = static_cast<int>(m_pages.size()) - 1; index >= 0; --index)
        ReleasePage(index);
    ClearPages();
}

void CTabCtrlSSL::DestroyPages()
{
    for (int index = static_cast<int>(m_pages.size()) - 1; index >= 0; --index) {
        // Each page gets OnDestroyPage before its window goes, last page first.
        OnDestroyPage(index, m_pageIds[index]);
        ReleasePage(index);
    }
    ClearPages();
}

void CTabCtrlSSL::ReleasePage(int index)
{
    TabDelete& entry = m_pages[index];
    // A page that is not ours may be gone already (its owner destroyed it): then its window
    // went with it and there is nothing to do.
    if (entry.page != nullptr && !m_pageWindows[index].isNull())
        entry.page->DestroyWindow();
    // Only a page inserted with deleteOnDestroy 1 is deleted; AddPage passes 0, so its pages stay
    // with the caller.
    if (entry.page != nullptr && entry.deleteOnDestroy == 1)
        delete entry.page;
}

void CTabCtrlSSL::ClearPages()
{
    m_pages.clear();
    m_pageWindows.clear();
    m_focus.clear();
    m_pageIds.clear();
}

int CTabCtrlSSL::AddPage(const char16_t* title, int pageId, CTabPageSSL* page)
{
    return InsertPageItem(title, pageId, page, 0);
}

int CTabCtrlSSL::InsertPageItem(const char16_t* title, int pageId, CTabPageSSL* page, int deleteOnDestroy)
{
    // New pages always go at the end, so the tab index equals the list position.
    const int index = GetItemCount();
    if (InsertItem(index, title != nullptr ? QString::fromUtf16(title) : QString()) == -1)
        return -1;
    // The tab item is removed again for a null page, which keeps the lists in step with the items.
    if (page == nullptr) {
        DeleteItem(index);
        return -1;
    }
    m_pages.push_back({page, deleteOnDestroy});
    m_pageIds.push_back(pageId);
    QWidget* window = page->GetSafeHwnd();
    m_pageWindows.emplace_back(window);
    if (window != nullptr) {
        window->setParent(this);  // hidden until its tab is selected
        // A control with an empty rectangle has no size yet; OnSelChanged sizes the page when it
        // is shown.
        if (!rect().isEmpty())
            ResizePage(index, width(), height());
    }
    QWidget* focus = nullptr;
    // If OnInitPage returns true, the page's first widget child is chosen for focus; if it returns
    // false, whatever widget has focus now is kept.
    if (OnInitPage(index, pageId)) {
        // The page's first child window.
        if (window != nullptr) {
            for (QObject* child : window->children()) {
                if (child->isWidgetType()) {
                    focus = static_cast<QWidget*>(child);
                    break;
                }
            }
        }
    } else {
        focus = QApplication::focusWidget();
    }
    m_focus.emplace_back(focus);
    // Hidden explicitly: a page only reparented would show with its owner when that is shown.
    if (window != nullptr)
        window->setVisible(index == 0);
    return index;
}

QWidget* CTabCtrlSSL::PageWindow(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    return m_pageWindows[index].data();
}

void CTabCtrlSSL::ResizePage(int index, int cx, int cy)
{
    QWidget* window = PageWindow(index);
    if (window == nullptr)
        return;
    window->setGeometry(TabPageRect(Style(), GetItemRect(index), GetRowCount(), cx, cy));
}

QWidget* CTabCtrlSSL::SavedFocus(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_focus.size()))
        return nullptr;
    return m_focus[index].data();
}

bool CTabCtrlSSL::OnSelChanging()
{
    const int index = GetCurSel();
    if (index == -1 || index >= static_cast<int>(m_pages.size()))
        return true;
    OnDeactivatePage(index, m_pageIds[index]);
    // Focus is saved before the page is hidden, because hiding the page moves the focus elsewhere.
    if (QWidget* focus = QApplication::focusWidget())
        m_focus[index] = focus;
    if (QWidget* window = PageWindow(index))
        window->hide();
    return true;
}

void CTabCtrlSSL::OnSelChanged()
{
    const int index = GetCurSel();
    if (index == -1 || index >= static_cast<int>(m_pages.size()))
        return;
    // The page is resized on every selection, so a page that was hidden during a resize still
    // fits.
    ResizePage(index, width(), height());
    if (QWidget* window = PageWindow(index))
        window->show();
    // The focus is given once the page is shown: a hidden window cannot take it.
    if (QWidget* focus = m_focus[index].data())
        focus->setFocus();
    OnActivatePage(index, m_pageIds[index]);
}

void CTabCtrlSSL::OnSetFocus()
{
    const int index = GetCurSel();
    if (index == -1 || index >= static_cast<int>(m_focus.size()))
        return;
    if (QWidget* focus = m_focus[index].data())
        focus->setFocus();
}

void CTabCtrlSSL::OnKillFocus()
{
    const int index = GetCurSel();
    if (index == -1 || index >= static_cast<int>(m_focus.size()))
        return;
    // On losing focus, the widget now focused is kept for the selected tab, and OnSetFocus
    // restores it later.
    if (QWidget* focus = QApplication::focusWidget())
        m_focus[index] = focus;
}

intptr_t CTabCtrlSSL::WindowProc(unsigned message, intptr_t wParam, intptr_t lParam)
{
    // Every message is sent on to the parent and its result returned; without a parent the answer
    // is 0.
    if (CWnd* parent = GetParent())
        return parent->SendMessage(message, wParam, lParam);
    return 0;
}
