#pragma once
// A numeric loopback address with a port as the socket calls take it, and the sending loop that
// the tests' peers share.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::test {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
    int Port() const;

    // "127.0.0.1", "127.0.0.2", "::1" ...; std::nullopt for anything that is not a numeric address.
    static std::optional<SocketAddress> Of(const std::string& address, int port);
};

// Sends `data` on a blocking socket; the bytes that went, all of them unless the peer went first.
std::size_t SendAll(int fd, std::string_view data);

}  // namespace kestrum::test
