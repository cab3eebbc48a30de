/*
 * Listens on a loopback port the system picks and serves it from one thread, one connection at a
 * time: the request head is read, the head of the options sent, then the body flooded or trickled
 * up to capBytes, then the connection held until the client goes. The test reads the atomic
 * counters while the thread writes them. The destructor sets m_stopping, which every loop of the
 * thread checks at least every 50 ms, so the join ends soon even when a client neither reads nor
 * closes.
 */
#include "FloodServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Reads up to the end of the request's head; false when the client went before.
bool ReadHead(int fd)
{
    std::string head;
    char buffer[4096];
    // A head longer than 1 MiB with no blank line still counts as read, and the flood begins.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE
// for the test process.
bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FloodServer::Options FloodServer::Trickle(const std::string& contentType, int bytes)
{
    Options options;
    options.head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                   + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    options.chunked = true;
    options.pieceBytes = 1;
    options.pause = std::chrono::seconds(1);
    // capBytes counts chunk framing too: each one-byte chunk is "1\r\n \r\n", six bytes, so bytes
    // = 10 gives a cap of 60, ten chunks.
    options.capBytes = static_cast<std::uint64_t>(bytes) * std::string_view("1\r\n \r\n").size();
    return options;
}

FloodServer::FloodServer(Options options) : m_options(std::move(options))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port is left zero, so bind takes any free port, and getsockname reads back which.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        throw std::runtime_error("flood server: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

FloodServer::~FloodServer()
{
    // Set before the join so that Serve and Flood leave their loops; the listener is closed only
    // after, while no poll can be using it.
    m_stopping = true;
    m_thread.join();
    ::close(m_listenFd);
}

void FloodServer::Serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A client that leaves before the end of its head is neither counted as a request nor
        // flooded.
        if (ReadHead(fd)) {
            ++m_requests;
            Flood(fd);
        }
        ::close(fd);
    }
}

void FloodServer::Flood(int fd)
{
    if (!SendAll(fd, m_options.head.data(), m_options.head.size())) {
        ++m_closedByClient;
        return;
    }
    std::string piece(m_options.pieceBytes, ' ');
    if (m_options.chunked) {
        char size[32];
        // The chunk size is hexadecimal: the default 262144 bytes give "40000\r\n" before each
        // piece.
        std::snprintf(size, sizeof size, "%zx\r\n", m_options.pieceBytes);
        piece = size + piece + "\r\n";
    }
    std::uint64_t sent = 0;
    std::size_t offset = 0;  // into the piece being sent
    while (sent < m_options.capBytes && !m_stopping) {
        // The pause comes only between whole pieces, never before the first.
        if (offset == 0 && sent > 0 && m_options.pause.count() > 0) {
            const auto next = std::chrono::steady_clock::now() + m_options.pause;
            while (!m_stopping && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Waits in small steps, so that a client that stops reading does not hold up the end.
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 50) == 0)
            continue;
        const ssize_t n = ::send(fd, piece.data() + offset, piece.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            ++m_closedByClient;
            return;
        }
        // A partial send resumes in the middle of the piece; once the piece is done the offset
        // wraps to 0 and the same piece goes again. sent and m_sent count every byte after the
        // head, framing included.
        offset = (offset + static_cast<std::size_t>(n)) % piece.size();
        sent += static_cast<std::uint64_t>(n);
        m_sent += static_cast<std::uint64_t>(n);
    }
    // Over the cap: the connection is held until the client goes.
    char buffer[256];
    // Whatever the client sends is read and dropped; only its closing, or an error, ends the hold.
    while (!m_stopping) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ++m_closedByClient;
            return;
        }
    }
}
