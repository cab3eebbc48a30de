#pragma once
// The window base of the layer. A CWnd is attached to one QWidget (its window) and gets:
// - PreTranslateMessage: a look at keyboard and mouse input for its window and all its
//   descendants before the target control handles it (innermost window first), with the
//   option to swallow it;
// - custom messages (WindowProc), posted or sent from any thread to the GUI thread.
// Input reaches PreTranslateMessage only under UiApplication (below).
#include <QApplication>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace kestrum::ui {

enum class MsgKind {
    KeyDown,
    KeyUp,
    LButtonDown,
    LButtonUp,
    MouseMove
};

// One input message as PreTranslateMessage sees it.
struct Msg {
    MsgKind kind = MsgKind::KeyDown;
    int key = 0;                // Qt::Key for the key messages
    QWidget* window = nullptr;  // the widget the input is for
    QPoint globalPos;           // cursor position, screen coordinates
};

// The first application message id free for the program's own messages.
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The attached window (GUI thread), or null when there is none.
    QWidget* GetSafeHwnd() const { return m_widget.data(); }
    // Thread-safe: whether the window exists.
    bool IsWindow() const;

    // Return true to swallow the input. Called on the GUI thread, innermost window first.
    virtual bool PreTranslateMessage(const Msg& msg);
    // The program's own messages (WM_USER and up). Called on the GUI thread.
    virtual intptr_t WindowProc(unsigned message, intptr_t wParam, intptr_t lParam);

    // Queues the message for the GUI thread; false when the window does not exist. A message
    // still queued when the window goes is dropped.
    bool PostMessage(unsigned message, intptr_t wParam = 0, intptr_t lParam = 0);
    // Delivers the message on the GUI thread and returns its result (blocking from a worker);
    // 0 when the window does not exist.
    intptr_t SendMessage(unsigned message, intptr_t wParam = 0, intptr_t lParam = 0);

    // The control id of the window ("ctrlId" property), -1 when it has none.
    int GetDlgCtrlID() const;
    // The nearest ancestor window that is a CWnd, or null.
    CWnd* GetParent() const;

    // The CWnd attached to exactly this widget, or null.
    static CWnd* FromWidget(const QWidget* widget);
    // The CWnd attached to this widget or its nearest ancestor, or null.
    static CWnd* FromWidgetOrAncestor(const QWidget* widget);

protected:
    // Attach and detach are done on the GUI thread by the class that creates the window.
    void Attach(QWidget* widget);
    void Detach();

private:
    QPointer<QWidget> m_widget;
    bool m_attached = false;
};

// The application class of the program and of the widget tests: it gives every CWnd its
// PreTranslateMessage. Create it instead of QApplication.
class UiApplication : public QApplication {
public:
    UiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Walks the PreTranslateMessage chain from `target` up to its top-level window; true when
// one of them swallowed the message. UiApplication calls it for input events.
bool WalkPreTranslateTree(QWidget* target, const Msg& msg);

// The application's main window (the modal main dialog of the program), as the class library
// keeps it for every thread.
void SetMainWnd(CWnd* window);
CWnd* GetMainWnd();

}  // namespace kestrum::ui
