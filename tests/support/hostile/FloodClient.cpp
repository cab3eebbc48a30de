#include "FloodClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

FloodOutcome FloodRequest(const std::string& address, int port, const std::string& start, const std::string& filler,
                          std::uint64_t capBytes, std::chrono::milliseconds pause)
{
    FloodOutcome outcome;
    const bool v6 = address.find(':') != std::string::npos;
    sockaddr_in in4{};
    sockaddr_in6 in6{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    if ((v6 ? ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr)
            : ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr))
        != 1)
        return outcome;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return outcome;
    // A server that stops reading without closing holds the flood up for this long at most;
    // that counts as not cut.
    const timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const sockaddr* peer = v6 ? reinterpret_cast<const sockaddr*>(&in6) : reinterpret_cast<const sockaddr*>(&in4);
    if (::connect(fd, peer, v6 ? sizeof in6 : sizeof in4) != 0) {
        ::close(fd);
        return outcome;
    }
    outcome.connected = true;
    std::this_thread::sleep_for(pause);
    const auto send = [&](const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
            outcome.sent += static_cast<std::uint64_t>(n);
        }
        return true;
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
