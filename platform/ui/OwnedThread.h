#pragma once
// A worker thread that belongs to a window: the window waits for it before it goes, so the
// worker never reaches a window that is gone. While the GUI thread waits, it serves the calls
// the worker hands to it. Declare it after everything the worker touches, so that it is
// destroyed first; an owner that must not wait long cancels the worker's pending work first.
#include <atomic>
#include <functional>
#include <thread>

namespace kestrum::ui {

class OwnedThread {
public:
    OwnedThread() = default;
    ~OwnedThread() { Wait(); }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Runs `body` on a new thread; a body still running finishes first. The body must not throw.
    void Start(std::function<void()> body);
    // Returns once the body, if any, has ended.
    void Wait();
    bool Running() const { return !m_done.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{true};
};

}  // namespace kestrum::ui
