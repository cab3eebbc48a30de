/*
 * Keeps one notice factory and one message pump for the process, both guarded by a single mutex.
 * Callers copy the installed function under the lock and call the copy after the lock is released.
 * A factory or pump may therefore install a replacement without deadlocking.
 */
#include "core/WaitNotice.h"

#include <mutex>

namespace {

std::mutex g_waitMutex;
WaitNoticeFactory g_factory;
std::function<bool()> g_pump;

class NoWaitNotice final : public WaitNotice {
public:
    void Close() override {}
};

}  // namespace

WaitNoticeFactory InstallWaitNoticeFactory(WaitNoticeFactory factory)
{
    std::lock_guard lock(g_waitMutex);
    // The swap leaves the previous factory in the parameter, which is returned.
    std::swap(g_factory, factory);
    return factory;
}

std::unique_ptr<WaitNotice> ShowWaitNotice(const std::u16string& caption, const std::u16string& message)
{
    WaitNoticeFactory factory;
    {
        std::lock_guard lock(g_waitMutex);
        factory = g_factory;
    }
    if (factory) {
        // When the factory returns null, the silent notice is used instead.
        if (auto notice = factory(caption, message))
            return notice;
    }
    return std::make_unique<NoWaitNotice>();
}

std::function<bool()> InstallMessagePump(std::function<bool()> pump)
{
    std::lock_guard lock(g_waitMutex);
    std::swap(g_pump, pump);
    return pump;
}

bool PumpPendingMessages()
{
    std::function<bool()> pump;
    {
        std::lock_guard lock(g_waitMutex);
        pump = g_pump;
    }
    return pump ? pump() : true;
}
