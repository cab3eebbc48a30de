#include "tests/support/localservice/HeldReplyGuard.h"

namespace kestrum::test {

HeldReplyGuard::HeldReplyGuard(LocalService& service, std::chrono::milliseconds limit) : service_(service)
{
    thread_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        if (stop_.wait_for(lock, limit, [this] { return stopping_; }))
            return;
        released_ = true;
        lock.unlock();
        Release();
    });
}

HeldReplyGuard::~HeldReplyGuard()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
    Release();
}

void HeldReplyGuard::Release()
{
    try {
        service_.ReleaseHeldReplies();
    } catch (const std::exception&) {
        // The service has gone already: nothing is held any more.
    }
}

bool HeldReplyGuard::Released() const
{
    std::lock_guard lock(mutex_);
    return released_;
}

}  // namespace kestrum::test
