/*
 * Binds and listens on a socket for the address and port in its options, and keeps it open for the
 * object's lifetime. On any failure the object keeps no socket, and errno tells why.
 */
#include "tests/support/net/HeldPort.h"

#include "tests/support/net/SocketAddress.h"

#include <unistd.h>

#include <cerrno>

namespace kestrum::test {

HeldPort::HeldPort(const Options& options)
{
    auto address = SocketAddress::Of(options.address, options.port);
    if (!address) {
        // Set by hand so that a bad address reads like a failed socket call.
        errno = EINVAL;
        return;
    }
    const int fd = ::socket(address->Family(), SOCK_STREAM | (options.inheritable ? 0 : SOCK_CLOEXEC), 0);
    if (fd < 0)
        return;
    // A port left waiting by earlier connections is no hindrance to another server.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Keeps an IPv6 socket off the IPv4 port of the same number.
    if (address->Family() == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, address->Get(), address->size) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, address->Get(), &address->size) != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(fd);
        errno = error;
        return;
    }
    m_fd = fd;
    m_port = address->Port();
}

HeldPort::~HeldPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HeldPort::Ipv6Loopback()
{
    return HeldPort({.address = "::1"}).Held();
}

int FreeLoopbackPort()
{
    // The socket closes when the temporary is destroyed, so the port is free again but reserved
    // for no one.
    return HeldPort().Port();
}

}  // namespace kestrum::test
