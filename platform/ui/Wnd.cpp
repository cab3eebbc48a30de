#include "platform/ui/Wnd.h"

#include "platform/ui/UiThread.h"

#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

#include <atomic>

namespace kestrum::ui {
namespace {

// Widget to CWnd, touched on the GUI thread only.
QHash<const QWidget*, CWnd*>& Attached()
{
    static QHash<const QWidget*, CWnd*> map;
    return map;
}

std::atomic<CWnd*> g_mainWnd{nullptr};

}  // namespace

CWnd::~CWnd()
{
    if (m_attached)
        RunOnGuiThread([this] { Detach(); });
}

bool CWnd::IsWindow() const
{
    return RunOnGuiThread([this] { return !m_widget.isNull(); });
}

bool CWnd::PreTranslateMessage(const Msg&)
{
    return false;
}

intptr_t CWnd::WindowProc(unsigned, intptr_t, intptr_t)
{
    return 0;
}

bool CWnd::PostMessage(unsigned message, intptr_t wParam, intptr_t lParam)
{
    return RunOnGuiThread([&] {
        QWidget* widget = m_widget.data();
        if (widget == nullptr)
            return false;
        // The widget is the context: if it is destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(
            widget, [this, message, wParam, lParam] { WindowProc(message, wParam, lParam); }, Qt::QueuedConnection);
        return true;
    });
}

intptr_t CWnd::SendMessage(unsigned message, intptr_t wParam, intptr_t lParam)
{
    return RunOnGuiThread([&]() -> intptr_t {
        if (m_widget.isNull())
            return 0;
        return WindowProc(message, wParam, lParam);
    });
}

int CWnd::GetDlgCtrlID() const
{
    return RunOnGuiThread([this] {
        if (m_widget.isNull())
            return -1;
        const QVariant id = m_widget->property("ctrlId");
        return id.isValid() ? id.toInt() : -1;
    });
}

CWnd* CWnd::GetParent() const
{
    return RunOnGuiThread([this]() -> CWnd* {
        if (m_widget.isNull() || m_widget->isWindow())
            return nullptr;
        return FromWidgetOrAncestor(m_widget->parentWidget());
    });
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    return Attached().value(widget, nullptr);
}

CWnd* CWnd::FromWidgetOrAncestor(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (CWnd* wnd = FromWidget(w))
            return wnd;
    }
    return nullptr;
}

void CWnd::Attach(QWidget* widget)
{
    Detach();
    m_widget = widget;
    m_attached = widget != nullptr;
    if (widget != nullptr)
        Attached().insert(widget, this);
}

void CWnd::Detach()
{
    if (!m_attached)
        return;
    // Remove by value: the widget may already be gone.
    auto& map = Attached();
    for (auto it = map.begin(); it != map.end();) {
        if (it.value() == this)
            it = map.erase(it);
        else
            ++it;
    }
    m_widget.clear();
    m_attached = false;
}

bool WalkPreTranslateTree(QWidget* target, const Msg& msg)
{
    for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
        if (CWnd* wnd = CWnd::FromWidget(w)) {
            if (wnd->PreTranslateMessage(msg))
                return true;
        }
        if (w->isWindow())
            break;  // input never walks into the owner of a dialog
    }
    return false;
}

UiApplication::UiApplication(int& argc, char** argv) : QApplication(argc, argv)
{}

bool UiApplication::notify(QObject* receiver, QEvent* event)
{
    // Only user input is looked at here, and the event says so before the receiver is asked
    // anything: most events are not input, and some receivers (the embedded browser's own
    // objects) carry no type information.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride: break;
    default: return QApplication::notify(receiver, event);
    }
    if (!receiver->isWidgetType())
        return QApplication::notify(receiver, event);
    // QApplication passes ignored input on to parent widgets internally, without coming back
    // here, so each input event is seen exactly once, for the widget it was meant for.
    if (IsInputHeldByWait())
        return true;  // a GUI-thread wait ignores the user
    Msg msg;
    bool input = true;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        msg.kind = event->type() == QEvent::KeyPress ? MsgKind::KeyDown : MsgKind::KeyUp;
        msg.key = static_cast<QKeyEvent*>(event)->key();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            input = false;
        msg.kind = event->type() == QEvent::MouseButtonPress ? MsgKind::LButtonDown : MsgKind::LButtonUp;
        break;
    case QEvent::MouseMove: msg.kind = MsgKind::MouseMove; break;
    default: input = false;
    }
    if (input) {
        QWidget* target = static_cast<QWidget*>(receiver);
        msg.window = target;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            msg.globalPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        else
            msg.globalPos = QCursor::pos();
        if (WalkPreTranslateTree(target, msg)) {
            event->accept();
            return true;
        }
    }
    return QApplication::notify(receiver, event);
}

void SetMainWnd(CWnd* window)
{
    g_mainWnd = window;
}
CWnd* GetMainWnd()
{
    return g_mainWnd;
}

}  // namespace kestrum::ui
