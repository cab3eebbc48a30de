#pragma once
// The tab control of the templates ("tab" kind): a row of tabs over a framed display area.
// Pages are not managed here; classes derived from it place their own page windows.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include <QWidget>

class QTabBar;

namespace kestrum::ui {

struct TabStyle {
    bool vertical = false;  // tabs on the left (or right with `right`)
    bool right = false;
    bool bottom = false;  // horizontal tabs below the display area
};

TabStyle TabStyleFromTemplate(const ControlTemplate& control);

class CTabCtrl : public QWidget, public CWnd {
    Q_OBJECT
public:
    explicit CTabCtrl(TabStyle style = {}, QWidget* parent = nullptr);
    ~CTabCtrl() override;

    // Inserts a tab; the new index, or -1. The first tab becomes the selection without a
    // selection notification.
    int InsertItem(int index, const QString& text);
    bool DeleteItem(int index);
    int GetItemCount() const;
    // The selected tab, -1 when none.
    int GetCurSel() const;
    // Selects a tab without the selection hooks; returns the previous selection.
    int SetCurSel(int index);
    // The tab that has the keyboard focus in the strip (the selected one in this control).
    int GetCurFocus() const { return GetCurSel(); }
    // Rectangle of one tab, in this control's coordinates; empty for a bad index.
    QRect GetItemRect(int index) const;
    int GetRowCount() const { return 1; }
    TabStyle Style() const { return m_style; }
    QTabBar* TabBar() const { return m_bar; }

protected:
    // Selection hooks around a user's change of tab: the first with the old selection current
    // (false keeps it), the second with the new one.
    virtual bool OnSelChanging() { return true; }
    virtual void OnSelChanged() {}
    // The control itself gained or lost the keyboard focus.
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceBar();
    void OnBarCurrentChanged(int index);

    TabStyle m_style;
    QTabBar* m_bar = nullptr;
    int m_current = -1;
    bool m_quiet = false;
};

}  // namespace kestrum::ui
