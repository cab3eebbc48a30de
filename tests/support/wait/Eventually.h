#pragma once
// Waiting for what another thread or process does. Every wait of the tests for a condition has
// the one limit below: far beyond what the slowest of them takes on a loaded machine, so that
// reaching it means that what was awaited is not coming, and the test fails instead of hanging.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace kestrum::test {

inline constexpr std::chrono::seconds kWaitLimit{60};
// The same for the calls that take a count of milliseconds (Qt's waits, poll).
inline constexpr int kWaitLimitMilliseconds = static_cast<int>(std::chrono::milliseconds(kWaitLimit).count());

// For the few tests that check that a call ended at its own time-out: what a loaded machine may
// add to that time-out. The call, were the time-out not kept, takes far longer.
inline constexpr std::chrono::seconds kTimeOutSlack{20};

// The end of one wait of kWaitLimit, for a wait that cannot block: a check driven by a timer of
// a running event loop, a loop that serves something else meanwhile.
class WaitDeadline {
public:
    bool Passed() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end = std::chrono::steady_clock::now() + kWaitLimit;
};

inline void PauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Looks at `condition` until it holds, at most for kWaitLimit, running `between` between two looks
// (on the GUI thread, EventuallyProcessingEvents of tests/support/qtapp). False when it never held.
inline bool Eventually(const std::function<bool()>& condition, const std::function<void()>& between = PauseBriefly)
{
    const WaitDeadline deadline;
    for (;;) {
        if (condition())
            return true;
        if (deadline.Passed())
            return false;
        between();
    }
}

// Joins `worker` once `ended` holds, waiting for that as Eventually does. A worker that has not
// ended by then cannot be joined without hanging, nor left to run on with the test's objects: the
// test program ends there, failed, saying `what` did not end.
inline void JoinWhenEnded(std::thread& worker, const std::function<bool()>& ended, const char* what,
                          const std::function<void()>& between = PauseBriefly)
{
    if (!Eventually(ended, between)) {
        std::fprintf(stderr, "%s did not end within the limit of every wait: the test program ends here\n", what);
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
}

}  // namespace kestrum::test
