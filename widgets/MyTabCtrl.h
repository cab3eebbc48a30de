#pragma once
// The tab control of the service settings dialog: statics on the themed tab background, the
// arrow keys moving the focus among controls registered for the current tab, Escape
// swallowed, and a release of the mouse or of Space on a plain push button inside it turned
// into WM_TAB_BUTTON_CLICKED posted to its parent.
#include "platform/ui/TabCtrl.h"

#include <QColor>
#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

constexpr unsigned WM_TAB_BUTTON_CLICKED = kestrum::ui::WM_USER + 500;  // 0x5F4
constexpr unsigned WM_TAB_FOCUS_MOVE = kestrum::ui::WM_USER + 501;      // 0x5F5

class CMyTabCtrl : public kestrum::ui::CTabCtrl {
    Q_OBJECT
public:
    struct Entry {
        QWidget* control = nullptr;  // owned
        int tab = 0;
        bool focusable = false;
    };

    explicit CMyTabCtrl(kestrum::ui::TabStyle style = {}, QWidget* parent = nullptr);
    ~CMyTabCtrl() override;

    // Called by the owner once the window exists, before it adds its tabs.
    void Init();
    // Registers a control (taken over) for a tab.
    void AddTabControl(QWidget* control, int tab, bool focusable);

    bool IsThemed() const { return m_themed; }
    // The background brush of the themed control; nothing when not themed.
    std::optional<QColor> BackgroundBrush() const { return m_brush; }
    int CurrentTab() const { return m_currentTab; }
    int FocusIndex() const { return m_focusIndex; }

    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam) override;

protected:
    // Whether the application is drawn with a visual style (Fusion here); a hook for tests.
    virtual bool IsAppThemed() const { return true; }
    void OnSelChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectFocusedTab();
    void OnTabButtonClicked(QWidget* window, bool keyboard);
    void OnTabFocusMove(bool backwards);
    bool IsOwnWindow(const QWidget* window) const;
    void PaintStaticsOnBrush();

    std::optional<QColor> m_brush;
    bool m_themed = false;
    std::vector<std::unique_ptr<Entry>> m_entries;
    int m_currentTab = 0;
    int m_focusIndex = -1;
    QPoint m_releasePos;
};
