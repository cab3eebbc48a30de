#pragma once
// The dialog base of the layer: a dialog built from a template (DialogTemplate.h), run modally
// with DoModal and an integer end code, or created modeless with Create.
//
// Threads: the C++ object may be made and used on any thread; its window always lives on the
// GUI thread. DoModal, Create, EndDialog, the timer calls and the item helpers marked "any
// thread" marshal to the GUI thread (blocking when they return something). A modal dialog
// started on a worker runs on the GUI thread while the worker waits for its end code.
//
// Input: Escape and Enter keep the system's dialog defaults (Escape and the close box give
// OnCancel, Enter the default button); a dialog changes that per dialog by overriding
// PreTranslateMessage (e.g. to swallow Escape) or OnClose.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Wnd.h"

#include <QFont>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class QMenuBar;
class QMenu;
class QTimer;
class QDialog;

namespace kestrum::ui {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Notifications of controls to their dialog.
enum class ControlNotify {
    Clicked,
    SelChange,
    EditChange,
    DoubleClick
};

class DialogWindow;

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Any thread. Builds the window, runs OnInitDialog, shows it and waits until EndDialog;
    // returns the end code, -1 when the window cannot be built or a quit was posted.
    virtual int DoModal();
    // Any thread. Builds the window modeless (shown when the template says "visible");
    // false when it cannot be built.
    bool Create(CWnd* parent = nullptr);
    // Any thread. Ends a modal run with `code` (hides a modeless dialog). Called before the
    // modal loop starts (e.g. from OnInitDialog), the loop ends at once.
    void EndDialog(int code);
    // Any thread. True once EndDialog has been called in the current modal run (the window stays
    // up until the run's loop has returned).
    bool EndRequested() const { return m_endRequested; }
    // Any thread. Destroys the window now (it disappears at once and is deleted once the
    // current event has been handled); false when there is none.
    bool DestroyWindow();

    int TemplateId() const { return m_templateId; }
    // The pixel size of one template's dialog units in this dialog (valid once built).
    BaseUnits DialogBaseUnits() const { return m_units; }
    // The dialog's own window (GUI thread).
    QDialog* Window() const;

    // Controls by id (GUI thread).
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const
    {
        return qobject_cast<T*>(GetDlgItem(id));
    }

    // Item helpers, any thread.
    std::u16string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::u16string_view text);
    void EnableDlgItem(int id, bool enable);
    void ShowDlgItem(int id, bool show);
    void SetWindowText(std::u16string_view text);
    std::u16string GetWindowText() const;
    void SetItemFont(int id, const QFont& font);
    void ShowWindow(bool show);
    void EnableWindow(bool enable);

    // Timers by id, any thread. SetTimer returns the id, or 0 when the window does not exist;
    // setting an id again restarts it with the new period.
    uintptr_t SetTimer(uintptr_t id, unsigned milliseconds);
    bool KillTimer(uintptr_t id);

    // Message and command maps (set up in the constructor of a derived dialog).
    void MapCommand(int id, std::function<void()> handler);
    void MapNotify(int id, ControlNotify code, std::function<void()> handler);
    void MapMessage(unsigned message, std::function<intptr_t(intptr_t, intptr_t)> handler);

    // A control of this id is built by `factory` instead of its kind's factory (the layer's
    // form of subclassing a dialog control with a class of our own).
    void SetControlFactory(int id, std::function<QWidget*(const ControlTemplate&, QWidget*)> factory);

    // The menu bar of the template's menu, null when the template has none (GUI thread).
    QMenuBar* MenuBar() const;

    // A command from a button, a menu item or the default keys; true when handled.
    virtual bool OnCommand(int id);
    intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam) override;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // The close box and the window's close command; by default the Cancel command.
    virtual void OnClose() { OnCommand(IDCANCEL); }
    virtual void OnTimer(uintptr_t id) { (void)id; }
    virtual void OnShowWindow(bool show) { (void)show; }
    // A drop-down of this dialog's menu bar is about to open.
    virtual void OnInitMenuPopup(QMenu* popup) { (void)popup; }
    virtual void OnControlNotify(int id, ControlNotify code);
    // Builds the window of one control; the default uses SetControlFactory, then the kind.
    virtual QWidget* CreateControl(const ControlTemplate& control, QWidget* parent);
    // Where a modal run centres and whose input it blocks.
    CWnd* ParentWnd() const { return m_parent; }

private:
    friend class DialogWindow;
    bool BuildWindow(CWnd* parent);
    int RunModal();
    void DestroyNow(bool immediately = false);

    const int m_templateId;
    CWnd* m_parent;
    QPointer<DialogWindow> m_window;
    QWidget* m_client = nullptr;
    BaseUnits m_units;
    QMenuBar* m_menuBar = nullptr;
    std::map<int, QWidget*> m_controls;
    std::map<uintptr_t, QTimer*> m_timers;
    std::map<int, std::function<void()>> m_commands;
    std::map<std::pair<int, ControlNotify>, std::function<void()>> m_notifies;
    std::map<unsigned, std::function<intptr_t(intptr_t, intptr_t)>> m_messages;
    std::map<int, std::function<QWidget*(const ControlTemplate&, QWidget*)>> m_factories;
    std::atomic<int> m_result{0};
    std::atomic<bool> m_endRequested{false};
    std::function<void()> m_exitLoop;
    bool m_modal = false;
};

// Shows a window and gives it the focus: the dialog base does it on a modal run.
void CenterWindowOver(QWidget* window, QWidget* over);

// Runs `change` (showing or hiding `window`) without the dialog hearing of it in OnShowWindow,
// as setting a window's visible style directly does. GUI thread.
void ChangeVisibilityQuietly(QWidget* window, const std::function<void()>& change);

}  // namespace kestrum::ui
