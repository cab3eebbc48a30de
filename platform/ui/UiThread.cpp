/*
 * Carries out the GUI-thread rules: blocking and queued calls through the application object,
 * local wait loops, and the quit state. Two registries live on the GUI thread only. The first maps
 * tokens to modal-loop exit callbacks, which a posted quit calls. The second is a stack of loop
 * kinds, pushed by LoopScope and ModalLoopRegistration, from which IsInputHeldByWait reads the
 * innermost loop. The quit flag and exit code are atomics because PostQuitMessage may be called
 * from any thread.
 */
#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace kestrum::ui {
namespace {

std::atomic<bool> g_quitPosted{false};
std::atomic<int> g_quitExitCode{0};

// Modal loops currently running on the GUI thread (touched on the GUI thread only).
std::map<int, std::function<void()>>& ModalLoops()
{
    static std::map<int, std::function<void()>> loops;
    return loops;
}
// Tokens only increase, so a new loop never takes the key of one still registered.
int g_nextLoopToken = 1;

// Kinds of the local loops running on the GUI thread, innermost last.
enum class LoopKind {
    Modal,
    Wait
};
std::vector<LoopKind>& LoopStack()
{
    static std::vector<LoopKind> stack;
    return stack;
}

struct LoopScope {
    explicit LoopScope(LoopKind kind) { LoopStack().push_back(kind); }
    ~LoopScope() { LoopStack().pop_back(); }
};

void ExitAllModalLoops()
{
    // Copy first: exiting a loop does not run it, but keeps the map stable while iterating.
    auto loops = ModalLoops();
    for (auto& [token, exitLoop] : loops)
        exitLoop();
}

}  // namespace

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application yet, calls run directly, as if on the GUI thread.
    return app == nullptr || QThread::currentThread() == app->thread();
}

namespace detail {
void InvokeOnGuiThreadBlocking(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        call();
        return;
    }
    // The blocking connection returns only after the GUI thread has run `call`, so capturing it by
    // reference holds. It is reached only from other threads, because RunOnGuiThread calls
    // directly on the GUI thread.
    QMetaObject::invokeMethod(
        app, [&call] { call(); }, Qt::BlockingQueuedConnection);
}
}  // namespace detail

void PostToGuiThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        call();
        return;
    }
    // This is queued even when already on the GUI thread, so `call` runs when the event loop next
    // handles events.
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void WaitInLocalLoop(const std::function<bool()>& done, int pollMilliseconds)
{
    if (done())
        return;
    if (!IsGuiThread() || QCoreApplication::instance() == nullptr) {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        return;
    }
    // Pushed before exec so that UiApplication::notify drops user input for this loop. A modal
    // dialog opened during the wait pushes Modal on top and gets input.
    LoopScope scope(LoopKind::Wait);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pollMilliseconds);
    // `done` is only checked on timer ticks, so the loop ends on the first tick after it turns
    // true.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void WaitMilliseconds(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // With the default 10 ms poll, the wait ends on the first tick at or after the deadline, so it
    // can run up to one poll period long.
    WaitInLocalLoop([until] { return std::chrono::steady_clock::now() >= until; });
}

void PostQuitMessage(int exitCode)
{
    // The code is stored before the flag, so a thread that sees the flag set then reads the new
    // code.
    g_quitExitCode = exitCode;
    g_quitPosted = true;
    // The exit callbacks run on the GUI thread, where ModalLoops may be touched.
    PostToGuiThread(ExitAllModalLoops);
}

bool IsQuitPosted()
{
    return g_quitPosted;
}
int QuitExitCode()
{
    return g_quitExitCode;
}
void ResetQuitForTesting()
{
    g_quitPosted = false;
    g_quitExitCode = 0;
}

ModalLoopRegistration::ModalLoopRegistration(std::function<void()> exitLoop) : m_token(g_nextLoopToken++)
{
    ModalLoops()[m_token] = std::move(exitLoop);
    LoopStack().push_back(LoopKind::Modal);
}

ModalLoopRegistration::~ModalLoopRegistration()
{
    ModalLoops().erase(m_token);
    // Pops the top entry, so modal registrations and wait scopes must end in the reverse order
    // they began.
    LoopStack().pop_back();
}

bool IsInputHeldByWait()
{
    return IsGuiThread() && !LoopStack().empty() && LoopStack().back() == LoopKind::Wait;
}

}  // namespace kestrum::ui
