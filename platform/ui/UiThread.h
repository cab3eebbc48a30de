#pragma once
// The thread rule of the windowing layer: widgets live on the GUI thread only. A worker that
// needs something done to a window hands it to the GUI thread, blocking when it needs the
// answer; the GUI thread itself never blocks on a worker, it waits in a local event loop.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrum::ui {

// True on the thread that runs the Qt application (or when there is no application yet).
bool IsGuiThread();

namespace detail {
void InvokeOnGuiThreadBlocking(const std::function<void()>& call);
}

// Runs `call` on the GUI thread and returns its result; a direct call on the GUI thread itself.
template <class F>
auto RunOnGuiThread(F&& call) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    if (IsGuiThread())
        return call();
    if constexpr (std::is_void_v<Result>) {
        detail::InvokeOnGuiThreadBlocking([&] { call(); });
    } else {
        std::optional<Result> result;
        detail::InvokeOnGuiThreadBlocking([&] { result.emplace(call()); });
        return std::move(*result);
    }
}

// Queues `call` for the GUI thread and returns at once (also on the GUI thread itself).
void PostToGuiThread(std::function<void()> call);

// Waits until `done` returns true. On the GUI thread this runs a local event loop that keeps
// windows painting and timers running but holds back user input; elsewhere it sleeps between
// checks. `done` is polled, so it must be cheap and thread-safe.
void WaitInLocalLoop(const std::function<bool()>& done, int pollMilliseconds = 10);

// Waits `milliseconds` as WaitInLocalLoop waits: windows keep painting, user input is held back.
void WaitMilliseconds(int milliseconds);

// True while the innermost local loop of the GUI thread is a WaitInLocalLoop: user input is
// then dropped (a modal dialog opened during the wait gets its input as usual).
bool IsInputHeldByWait();

// The quit message of the layer: ends every running modal loop (their DoModal returns -1) and
// makes later ones return -1 at once, until the process ends. Callable from any thread.
void PostQuitMessage(int exitCode);
bool IsQuitPosted();
int QuitExitCode();
// Only for tests that need a fresh state after a posted quit.
void ResetQuitForTesting();

// Registration of a running modal loop, so that a posted quit can end it.
class ModalLoopRegistration {
public:
    explicit ModalLoopRegistration(std::function<void()> exitLoop);
    ~ModalLoopRegistration();
    ModalLoopRegistration(const ModalLoopRegistration&) = delete;
    ModalLoopRegistration& operator=(const ModalLoopRegistration&) = delete;

private:
    int m_token;
};

}  // namespace kestrum::ui
