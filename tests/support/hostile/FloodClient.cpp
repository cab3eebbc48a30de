#include "FloodClient.h"

#include "tests/support/net/SocketAddress.h"
#include "tests/support/wait/Eventually.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

FloodOutcome FloodRequest(const std::string& address, int port, const std::string& start, const std::string& filler,
                          std::uint64_t capBytes, std::chrono::milliseconds pause)
{
    FloodOutcome outcome;
    const auto peer = kestrum::test::SocketAddress::Of(address, port);
    if (!peer)
        return outcome;
    const int fd = ::socket(peer->Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return outcome;
    // A server that stops reading without closing holds the flood up for the limit of every wait
    // at most; that counts as not cut.
    const timeval limit{kestrum::test::kWaitLimit.count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, peer->Get(), peer->size) != 0) {
        ::close(fd);
        return outcome;
    }
    outcome.connected = true;
    std::this_thread::sleep_for(pause);
    const auto send = [&](const std::string& data) {
        const std::size_t sent = kestrum::test::SendAll(fd, data);
        outcome.sent += sent;
        return sent == data.size();
    };
    bool open = send(start);
    while (open && outcome.sent < capBytes)
        open = send(filler);
    outcome.cutByServer = !open && errno != EAGAIN && errno != EWOULDBLOCK;
    // A server that took the whole flood is not waited for.
    if (!open || filler.empty()) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            outcome.reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return outcome;
}
