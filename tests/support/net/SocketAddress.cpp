/*
 * Builds the socket address for a numeric IPv4 or IPv6 address and a port, reads the port back in
 * host order, and sends a buffer in a loop.
 */
#include "tests/support/net/SocketAddress.h"

#include <arpa/inet.h>

namespace kestrum::test {

int SocketAddress::Port() const
{
    if (Family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

std::optional<SocketAddress> SocketAddress::Of(const std::string& address, int port)
{
    SocketAddress result;
    // The cast takes the port modulo 65536, so 70000 becomes 4464.
    const auto networkPort = htons(static_cast<std::uint16_t>(port));
    // A colon alone picks IPv6; the zeroed storage leaves the fields not set here at zero.
    if (address.find(':') != std::string::npos) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = networkPort;
        if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1)
            return std::nullopt;
        // size stays 0 unless the text parses.
        result.size = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        in4->sin_family = AF_INET;
        in4->sin_port = networkPort;
        if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1)
            return std::nullopt;
        result.size = sizeof(sockaddr_in);
    }
    return result;
}

std::size_t SendAll(int fd, std::string_view data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // The loop stops at the first send that moves nothing or fails; MSG_NOSIGNAL makes a
        // closed peer an error return rather than SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

}  // namespace kestrum::test
