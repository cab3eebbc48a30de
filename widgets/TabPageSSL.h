#pragma once
// Hosted tab pages: CTabPageSSL is the base of a page (a child dialog from its template), and
// CTabCtrlSSL the tab control that hosts one page per tab, shows the selected one in the area
// below the tabs and gives each page back the focus it had when it was left.
#include "platform/ui/Dialog.h"
#include "platform/ui/TabCtrl.h"

#include <QPointer>

#include <vector>

class CTabPageSSL : public kestrum::ui::CDialog {
public:
    explicit CTabPageSSL(int templateId, kestrum::ui::CWnd* parent = nullptr) : CDialog(templateId, parent) {}

protected:
    // Enter and Escape inside a page never close it: pages end with their tab control.
    void OnOK() override {}
    void OnCancel() override {}
};

// Where a page goes inside a tab control of client size cx by cy, from the rectangle of the
// page's tab and the number of tab rows.
QRect TabPageRect(const kestrum::ui::TabStyle& style, const QRect& tabRect, int rows, int cx, int cy);

class CTabCtrlSSL : public kestrum::ui::CTabCtrl {
    Q_OBJECT
public:
    struct TabDelete {
        CTabPageSSL* page = nullptr;
        int deleteOnDestroy = 0;
    };

    explicit CTabCtrlSSL(kestrum::ui::TabStyle style = {}, QWidget* parent = nullptr);
    ~CTabCtrlSSL() override;

    // Adds a page its owner made (and keeps): the new tab index, or -1.
    int AddPage(const char16_t* title, int pageId, CTabPageSSL* page);
    int InsertPageItem(const char16_t* title, int pageId, CTabPageSSL* page, int deleteOnDestroy);
    // Fits page `index` into a client area of cx by cy.
    void ResizePage(int index, int cx, int cy);

    // Takes the pages down, from the last to the first: OnDestroyPage(index, pageId) while the
    // page's window still exists, then the window is destroyed and a page added with
    // deleteOnDestroy 1 is deleted; the control is left without pages. A class that overrides
    // OnDestroyPage calls this from its own destructor (or its owner calls it before the control
    // goes): the destructor of CTabCtrlSSL releases the pages still there without calling
    // OnDestroyPage, since no override can run by then.
    void DestroyPages();

    // The focus saved for a page (null when none), for tests and owners.
    QWidget* SavedFocus(int index) const;

    // Messages that reach the tab control go on to its parent.
    intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam) override;

protected:
    virtual bool OnInitPage(int index, int pageId)
    {
        (void)index, (void)pageId;
        return true;
    }
    virtual void OnActivatePage(int index, int pageId) { (void)index, (void)pageId; }
    virtual void OnDeactivatePage(int index, int pageId) { (void)index, (void)pageId; }
    // Called by DestroyPages for each page, never by the destructor.
    virtual void OnDestroyPage(int index, int pageId) { (void)index, (void)pageId; }

    bool OnSelChanging() override;
    void OnSelChanged() override;
    void OnSetFocus() override;
    void OnKillFocus() override;

private:
    QWidget* PageWindow(int index) const;
    // Destroys the window of page `index` and deletes the page when it is ours to delete.
    void ReleasePage(int index);
    void ClearPages();

    std::vector<TabDelete> m_pages;
    std::vector<QPointer<QWidget>> m_pageWindows;  // a page whose window went is left alone
    std::vector<QPointer<QWidget>> m_focus;
    std::vector<int> m_pageIds;
};
