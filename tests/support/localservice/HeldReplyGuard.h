// For a test that holds a reply at the local service and expects the client to give up waiting
// on its own: lets the held replies go once the limit of every wait has passed, never sooner (a
// loaded machine may take nearly that long to get where the test looks), so that a client that
// keeps waiting makes the test fail (Released()) instead of hang. Destroying the guard lets them
// go too, to a client that is no longer there.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/localservice/LocalService.h"
#include "tests/support/wait/Eventually.h"

namespace kestrum::test {

class HeldReplyGuard {
public:
    explicit HeldReplyGuard(LocalService& service);
    ~HeldReplyGuard();
    HeldReplyGuard(const HeldReplyGuard&) = delete;
    HeldReplyGuard& operator=(const HeldReplyGuard&) = delete;

    // True once the limit has passed and the held replies have been let go.
    bool Released() const;

private:
    void Release();

    LocalService& m_service;
    mutable std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    bool m_released = false;
    std::thread m_thread;
};

}  // namespace kestrum::test
