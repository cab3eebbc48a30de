/*
 * A thread started by the constructor waits up to kWaitLimit on m_stop. The destructor sets
 * m_stopping and joins that thread, then releases the replies itself.
 */
#include "tests/support/localservice/HeldReplyGuard.h"

namespace kestrum::test {

HeldReplyGuard::HeldReplyGuard(LocalService& service) : m_service(service)
{
    m_thread = std::thread([this] {
        std::unique_lock lock(m_mutex);
        if (m_stop.wait_for(lock, kWaitLimit, [this] { return m_stopping; }))
            return;
        m_released = true;
        // Unlocked before the control request, so Released() and the destructor are not blocked
        // while it runs.
        lock.unlock();
        Release();
    });
}

HeldReplyGuard::~HeldReplyGuard()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_thread.join();
    Release();
}

void HeldReplyGuard::Release()
{
    try {
        m_service.ReleaseHeldReplies();
    } catch (const std::exception&) {
        // The service has gone already: nothing is held any more.
    }
}

bool HeldReplyGuard::Released() const
{
    std::lock_guard lock(m_mutex);
    return m_released;
}

}  // namespace kestrum::test
