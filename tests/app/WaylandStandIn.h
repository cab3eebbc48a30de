#pragma once
// A Wayland display of the test's own: a socket that listens at a path of the test's. One that
// answers takes each connection on a thread of its own and answers its first request as a
// compositor answers wl_display.sync; a silent one leaves the connections that the system queues
// for it unanswered, as a listener of another user's that never answers would.
#include "platform/UniqueFd.h"

#include <filesystem>
#include <thread>

namespace kestrum::test {

class WaylandStandIn {
public:
    WaylandStandIn(const std::filesystem::path& socket, bool answers);
    ~WaylandStandIn();  // the thread is stopped and joined
    WaylandStandIn(const WaylandStandIn&) = delete;
    WaylandStandIn& operator=(const WaylandStandIn&) = delete;

    bool Listens() const { return m_listener.Valid(); }

private:
    void Serve() const;
    // Waits until `fd` can be read or the stand-in is stopped; false when stopped.
    bool Readable(int fd) const;

    UniqueFd m_listener;
    UniqueFd m_stopRead;
    UniqueFd m_stopWrite;
    std::thread m_server;
};

}  // namespace kestrum::test
