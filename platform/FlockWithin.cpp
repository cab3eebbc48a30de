/*
 * Takes a flock within a time limit by polling with LOCK_NB. A process-wide, mutex-guarded set
 * records the paths whose lock was still held when a wait ran out. FlockWithin reads that set to
 * skip the wait for such a path, and updates it on success or on timeout.
 */
#include "platform/FlockWithin.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr std::chrono::microseconds kFirstPause{500};
constexpr std::chrono::microseconds kLongestPause{20000};

// The paths whose lock another held at the end of the last wait for it.
class LocksFoundHeld {
public:
    bool Contains(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        return m_paths.count(path) != 0;
    }
    void Set(const std::string& path, bool held)
    {
        const std::lock_guard lock(m_mutex);
        if (held)
            m_paths.insert(path);
        else
            m_paths.erase(path);
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_paths;
};

LocksFoundHeld& TheLocksFoundHeld()
{
    static LocksFoundHeld locks;
    return locks;
}

}  // namespace

std::error_code FlockWithin(int fd, int operation, std::chrono::milliseconds limit, const std::filesystem::path& path)
{
    using Clock = std::chrono::steady_clock;
    const std::string key = path.string();
    const bool foundHeld = TheLocksFoundHeld().Contains(key);
    // A path found held gets a deadline of now, so it gets one try and no sleep.
    const Clock::time_point deadline = Clock::now() + (foundHeld ? std::chrono::milliseconds::zero() : limit);
    std::chrono::microseconds pause = kFirstPause;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            if (foundHeld)
                TheLocksFoundHeld().Set(key, false);
            return {};
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return {errno, std::generic_category()};
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            // A zero limit never marks a path, so a plain single try does not turn later waits on
            // that path into single tries.
            if (limit.count() > 0)
                TheLocksFoundHeld().Set(key, true);
            return std::make_error_code(std::errc::resource_unavailable_try_again);
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        // Pauses run 0.5, 1, 2, 4, 8 and 16 ms, then 20 ms each, and the sleep is cut short at the
        // deadline.
        pause = std::min(pause * 2, kLongestPause);
    }
}
