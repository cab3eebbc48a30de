/*
 * Runs a small HTTP/1.1 server on a loopback socket for tests. A background thread polls the
 * listening socket, accepts connections and hands each one to ServeConnection. That method reads
 * requests, records them under the mutex, and writes back whatever the handler returns. Without
 * keep-alive, each connection is served inline and closed after one request. With keep-alive, each
 * connection gets its own thread and may carry many requests until the client closes it or it
 * stays idle too long. RawRequest parses the recorded head, and Forward lets a handler act as a
 * forward proxy to a loopback origin.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE.
bool SendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one request: the head, then as many body bytes as Content-Length says.
bool ReadRequest(int fd, RawRequest& request)
{
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    // Reads until the blank line that ends the head. Any bytes read past it become the start of
    // the body. A close or an error before that point means there is no request.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    request.head = data.substr(0, headEnd);
    std::size_t length = 0;
    const auto values = request.HeaderValues("Content-Length");
    if (!values.empty())
        length = std::stoul(values.front());
    request.body = data.substr(headEnd + 4);
    // Reads on until the body holds at least Content-Length bytes, e.g. at least 20 bytes for
    // "Content-Length: 20".
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string RawRequest::RequestLine() const
{
    // If the head has no CR LF, the whole head is the request line.
    return head.substr(0, head.find("\r\n"));
}

std::vector<std::string> RawRequest::HeaderValues(const std::string& name) const
{
    std::vector<std::string> values;
    const std::string wanted = Lower(name);
    // Skips the request line. Each pass then takes the next line, so a head of one line yields no
    // values.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are removed, so "Content-Length:  20" gives "20"; trailing
            // spaces stay.
            value.erase(0, value.find_first_not_of(' '));
            values.push_back(value);
        }
        // After the last line, end is npos, so the loop stops.
        start = end;
    }
    return values;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, bool ipv6) : LoopbackHttpServer(std::move(handler), ipv6, {})
{}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const std::string& ipv4Address)
    : LoopbackHttpServer(std::move(handler), false, {}, ipv4Address)
{}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, KeepAlive keepAlive)
    : LoopbackHttpServer(std::move(handler), false, keepAlive)
{}

// Every public constructor ends here. The IPv4 address is parsed even for IPv6, so an unparsable
// one throws either way. For IPv6 the host is bracketed so that BaseUrl forms a valid URL.
LoopbackHttpServer::LoopbackHttpServer(Handler handler, bool ipv6, std::optional<KeepAlive> keepAlive,
                                       const std::string& ipv4Address)
    : m_handler(std::move(handler)), m_host(ipv6 ? "[::1]" : ipv4Address), m_keepAlive(keepAlive)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ipv4Address.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("loopback server: not an IPv4 address: " + ipv4Address);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    sockaddr* bound = ipv6 ? reinterpret_cast<sockaddr*>(&address6) : reinterpret_cast<sockaddr*>(&address);
    // No port was set, so bind takes any free port, and getsockname below writes the chosen port
    // back into the same struct.
    socklen_t size = ipv6 ? sizeof address6 : sizeof address;
    m_listenFd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, bound, size) != 0 || ::listen(m_listenFd, 16) != 0
        || ::getsockname(m_listenFd, bound, &size) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        throw std::runtime_error("loopback server: cannot listen");
    }
    m_port = ntohs(ipv6 ? address6.sin6_port : address.sin_port);
    // The thread starts last, once the socket and m_port are ready. It uses this object until the
    // destructor joins it.
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Serve polls in 50 ms steps and waiting connections in 20 ms steps, so they see the flag
    // within about that long. The socket is closed only after the join, so Serve never polls a
    // closed descriptor.
    m_stopping = true;
    m_thread.join();
    ::close(m_listenFd);
}

std::vector<RawRequest> LoopbackHttpServer::Requests() const
{
    // Returns a copy, so callers can read it while connection threads keep adding requests.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::Serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // Polls with a timeout instead of blocking in accept, so that the stopping flag is checked
        // every 50 ms.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted on accept, before any request is read, so a connection that closes without a
        // request still counts.
        ++m_connections;
        const auto serve = [this, fd] {
            ServeConnection(fd);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        };
        if (m_keepAlive)
            m_connectionThreads.emplace_back(serve);  // a kept connection must not hold up the next
        else
            serve();
    }
    // Kept-alive threads are joined only here, after the loop ends, so finished threads stay in
    // the vector until then.
    for (auto& thread : m_connectionThreads)
        thread.join();
}

void LoopbackHttpServer::ServeConnection(int fd)
{
    for (;;) {
        if (m_keepAlive) {
            // Waits for the next request in small steps, so that stopping is not held up.
            int waited = 0;
            pollfd next{fd, POLLIN, 0};
            // The wait grows by 20 ms for each empty poll. With idleDropMs 500, the connection is
            // dropped after 25 empty polls, about 500 ms. Data or a hang-up ends the wait early.
            while (!m_stopping && waited < m_keepAlive->idleDropMs && ::poll(&next, 1, 20) == 0)
                waited += 20;
            if (m_stopping)
                return;
            // The connection is dropped with no reply; the client learns of it only when it next
            // uses the connection.
            if (waited >= m_keepAlive->idleDropMs) {
                ++m_idleDrops;
                return;
            }
        }
        RawRequest request;
        if (!ReadRequest(fd, request))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // Ends on a failed send, or after one request when not kept alive. The caller's lambda
        // then shuts the socket down and closes it.
        if (!SendAll(fd, m_handler(request)) || !m_keepAlive)
            return;
    }
}

std::string LoopbackHttpServer::Response(int status, const std::string& contentType, const std::string& body)
{
    // Content-Length tells the reader where the body ends; ReadRequest relies on this when Forward
    // reads a reply.
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contentType
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string LoopbackHttpServer::KeptAliveResponse(int status, const std::string& contentType, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contentType
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string LoopbackHttpServer::Forward(const RawRequest& request)
{
    // "POST http://127.0.0.1:1234/path HTTP/1.1" -> connect to 127.0.0.1:1234, send "POST /path HTTP/1.1".
    const std::string line = request.RequestLine();
    const auto methodEnd = line.find(' ');
    const auto targetEnd = line.rfind(' ');
    const std::string target = line.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string prefix = "http://";
    if (target.compare(0, prefix.size(), prefix) != 0)
        return Response(400, "text/plain", "not an absolute-form request");
    const auto pathStart = target.find('/', prefix.size());
    const std::string authority = target.substr(prefix.size(), pathStart - prefix.size());
    const auto colon = authority.rfind(':');
    const int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // only loopback origins in tests
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return Response(502, "text/plain", "origin unreachable");
    }
    // Rebuilds the head in origin form, e.g. "POST /path HTTP/1.1", and keeps the other header
    // lines. A target with no path becomes "/".
    std::string head = line.substr(0, methodEnd + 1) + (pathStart == std::string::npos ? "/" : target.substr(pathStart))
                       + line.substr(targetEnd) + request.head.substr(line.size());
    std::string forwarded;
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        const std::string headerLine = head.substr(start, end - start);
        // Connection and Proxy-Connection lines are dropped, and a single "Connection: close"
        // takes their place, so the origin answers one request and closes.
        if (Lower(headerLine.substr(0, 11)) != "connection:" && Lower(headerLine.substr(0, 17)) != "proxy-connection:")
            forwarded += headerLine + "\r\n";
        start = end + 2;
    }
    forwarded += "Connection: close\r\n\r\n" + request.body;
    // A receive limit of 10 seconds, so a silent origin makes the proxy answer 502 instead of
    // blocking its server thread.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    RawRequest reply;  // the same framing: head, then Content-Length bytes
    const bool ok = SendAll(fd, forwarded) && ReadRequest(fd, reply);
    ::close(fd);
    // The reply is read with request framing, so its status line sits in head. Because head lacks
    // the blank line, it is added back here.
    return ok ? reply.head + "\r\n\r\n" + reply.body : Response(502, "text/plain", "no reply from origin");
}
