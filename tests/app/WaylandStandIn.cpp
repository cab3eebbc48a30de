/*
 * A Unix stream socket listens at the given path; when it is to answer, a single server thread
 * accepts one connection at a time, waits for its first request and replies with a Wayland
 * callback's done event before closing it. A pipe stops the thread: the destructor closes the
 * write end, `Readable` sees the hang-up on the read end and returns false, `Serve` leaves its
 * loop and the thread is joined. Any failed step leaves `m_listener` empty, so `Listens()` reports
 * false.
 */
#include "tests/app/WaylandStandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kestrum::test {

WaylandStandIn::WaylandStandIn(const std::filesystem::path& socket, bool answers)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Close-on-exec keeps the listener out of the programs that a test spawns.
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener.Get(), 4) != 0)
        return;
    m_listener = std::move(listener);
    if (!answers)
        return;
    std::array<int, 2> stop{};
    // Without the stop pipe the thread could never be stopped, so the listener is given up too and
    // `Listens()` turns false.
    if (::pipe2(stop.data(), O_CLOEXEC) != 0) {
        m_listener.Reset();
        return;
    }
    m_stopRead.Reset(stop[0]);
    m_stopWrite.Reset(stop[1]);
    // Started last, once every descriptor that `Serve` reads is in place.
    m_server = std::thread([this] { Serve(); });
}

WaylandStandIn::~WaylandStandIn()
{
    m_stopWrite.Reset();  // the read end sees the hang-up
    if (m_server.joinable())
        m_server.join();
}

bool WaylandStandIn::Readable(int fd) const
{
    // The timeout of -1 waits without end, and a wait cut short by a signal is retried.
    std::array<pollfd, 2> ready{pollfd{fd, POLLIN, 0}, pollfd{m_stopRead.Get(), POLLIN, 0}};
    while (::poll(ready.data(), ready.size(), -1) < 0 && errno == EINTR) {
    }
    // Any event on the stop pipe, a hang-up included, means stop, even when `fd` is ready as well.
    return ready[1].revents == 0;
}

void WaylandStandIn::Serve() const
{
    while (Readable(m_listener.Get())) {
        // A failed accept or a stop before data arrives skips to the next turn of the loop, where
        // `Readable` ends it once stopped.
        const UniqueFd connection(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.Valid() || !Readable(connection.Get()))
            continue;
        // At most 64 bytes of the first request are read; their content is not checked.
        std::array<std::uint32_t, 16> request{};
        // In the Wayland header word the size goes in the upper 16 bits and the opcode in the
        // lower: 12 bytes are three 32-bit words. MSG_NOSIGNAL keeps a client gone already from
        // raising SIGPIPE; the connection closes when `connection` leaves scope.
        if (::recv(connection.Get(), request.data(), sizeof request, 0) <= 0)
            continue;
        // The callback's (object 2) done event (opcode 0) with a serial.
        const std::array<std::uint32_t, 3> done = {2, 12U << 16U, 1};
        ::send(connection.Get(), done.data(), sizeof done, MSG_NOSIGNAL);
    }
}

}  // namespace kestrum::test
