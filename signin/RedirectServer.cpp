/*
 * Serves the redirect on one thread over raw sockets. The constructor opens one non-blocking
 * listening socket per address, then starts Serve, which polls the wake eventfd, the listening
 * sockets and every held connection. Step moves a connection forward: Receive reads up to the
 * blank line that ends the head, and Answer stores one response, from the handler for a
 * well-formed request or a 4xx status otherwise. Later Steps send that response and end the
 * connection. Connections are bounded in count, head size and time. Close wakes the thread through
 * the eventfd and joins it before the sockets are closed.
 */
#include "signin/RedirectServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// Strips only blanks and tabs, the whitespace HTTP allows around a field value.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Unlisted statuses still get a phrase, so the status line stays well formed.
const char* ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Status";
    }
}

// A listening socket on one address; -1 with errno set when it cannot be made.
int Listen(const std::string& address, int port, int backlog)
{
    sockaddr_in in4{};
    sockaddr_in6 in6{};
    // Any colon marks an IPv6 literal; names are not resolved here.
    const bool v6 = address.find(':') != std::string::npos;
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    if ((v6 ? ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr)
            : ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr))
        != 1) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, so the accept and read loops return when nothing is left instead of stopping
    // the thread.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A port left waiting by the last sign-on can be taken again. This never lets two sockets
    // listen on the same address and port; SO_REUSEPORT, which would, is not set.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    // A connection that has sent nothing is not handed over until it does (or until it has
    // waited that long): the idle connections of a flood stay with the system, and what reaches
    // the server first is what has a request.
    const int waitForData = static_cast<int>(RedirectServer::kHeadTimeout.count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &waitForData, sizeof waitForData);
    // As the HTTP library's listener takes it: 0 is the system's largest queue (the system
    // lowers any larger number to it).
    const int queue = backlog > 0 ? backlog : std::numeric_limits<int>::max();
    // Points at whichever of the two address structures was filled.
    const sockaddr* bound = v6 ? reinterpret_cast<const sockaddr*>(&in6) : reinterpret_cast<const sockaddr*>(&in4);
    if (::bind(fd, bound, v6 ? sizeof in6 : sizeof in4) != 0 || ::listen(fd, queue) != 0) {
        // close may change errno, so the bind or listen error is saved and restored for the
        // constructor's message.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The machine has no IPv6 (none built in, or none on the loopback interface).
bool NoIpv6(int error)
{
    // Errors meaning IPv6 is absent; the constructor skips only an IPv6 address for them.
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

}  // namespace

// Splits the request line at its first and last blank. For "GET /cb?code=1 HTTP/1.1" the method is
// "GET", the target is "/cb?code=1", and the rest must start with "HTTP/1.". A target that does
// not start with '/' or has an inner blank is refused.
std::optional<RequestHead> ParseRequestHead(std::string_view head)
{
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t methodEnd = line.find(' ');
    const std::size_t targetEnd = line.rfind(' ');
    if (methodEnd == std::string_view::npos || methodEnd == 0 || targetEnd <= methodEnd + 1)
        return std::nullopt;
    RequestHead result;
    result.request.method = std::string(line.substr(0, methodEnd));
    result.request.target = std::string(line.substr(methodEnd + 1, targetEnd - methodEnd - 1));
    if (!line.substr(targetEnd + 1).starts_with("HTTP/1.") || result.request.target.front() != '/'
        || result.request.target.find(' ') != std::string::npos)
        return std::nullopt;
    // Each field starts two characters past the previous CRLF, and a line without a colon is
    // ignored. Only whether a body is announced is recorded: any Transfer-Encoding, or a
    // Content-Length other than "0", counts.
    for (std::size_t start = lineEnd; start != std::string_view::npos && start < head.size();) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view field =
            head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t colon = field.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = field.substr(0, colon);
            const std::string_view value = Trimmed(field.substr(colon + 1));
            if (SameName(name, "Transfer-Encoding") || (SameName(name, "Content-Length") && value != "0"))
                result.announcesBody = true;
        }
        start = end;
    }
    return result;
}

// The deadline is fixed when the connection is accepted, so it covers both reading and sending.
struct RedirectServer::Connection {
    int fd = -1;
    Clock::time_point deadline;
    std::string received;
    std::string unsent;  // the answer, as far as it is not yet sent
    bool answered = false;
};

// The wait for a request is never longer than kHeadTimeout, whatever the configuration gives.
RedirectServer::RedirectServer(const std::vector<std::string>& addresses, int port, Handler handler,
                               std::chrono::milliseconds requestTimeout, int backlog)
    : m_handler(std::move(handler)), m_requestTimeout(std::min<std::chrono::milliseconds>(requestTimeout, kHeadTimeout))
{
    // Closes every socket opened so far before throwing, since no destructor runs for a
    // constructor that throws.
    const auto giveUp = [this](const std::string& why) {
        for (const int fd : m_listening)
            ::close(fd);
        m_listening.clear();
        throw std::runtime_error(why);
    };
    for (const std::string& address : addresses) {
        const int fd = Listen(address, port, backlog);
        if (fd >= 0) {
            m_listening.push_back(fd);
            continue;
        }
        const int error = errno;
        // Only a missing IPv6 is skipped. Any other failure, such as a port already in use, fails
        // the whole server, so no address it stands for is left to another process.
        if (address.find(':') != std::string::npos && NoIpv6(error))
            continue;
        giveUp("cannot listen on " + address + " port " + std::to_string(port) + ": "
               + std::generic_category().message(error));
    }
    if (m_listening.empty())
        giveUp("no address to listen on");
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        giveUp("eventfd: " + std::generic_category().message(errno));
    // The thread starts only after the sockets and the eventfd it polls are all in place.
    m_thread = std::thread([this] { Serve(); });
}

RedirectServer::~RedirectServer()
{
    Close();
}

void RedirectServer::Close()
{
    // Only the first Close wakes and joins the thread; a later one, such as the destructor's,
    // finds nothing left to close.
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    for (const int fd : m_listening)
        ::close(fd);
    m_listening.clear();
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
}

void RedirectServer::Answer(Connection& connection, int status, const std::string& body)
{
    // Setting answered switches the poll for this connection from reading to writing; "Connection:
    // close" keeps the browser from reusing the socket.
    connection.answered = true;
    connection.unsent = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status)
                        + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool RedirectServer::Receive(Connection& connection)
{
    char buffer[4096];
    for (;;) {
        // Never more than one byte beyond the largest head is kept.
        const std::size_t room = kMaxRequestHead + 4 - connection.received.size();
        const ssize_t n = ::recv(connection.fd, buffer, std::min(sizeof buffer, room), 0);
        if (n == 0)
            return false;
        // A read that would block keeps the connection waiting for more; a closed peer or any
        // other error drops it.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.received.append(buffer, static_cast<std::size_t>(n));
        // For a 100-byte head, end is 96 and the whole request is end + 4 = 100 bytes.
        const std::size_t end = connection.received.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (connection.received.size() > kMaxRequestHead) {
                Answer(connection, 431, "Reject");
                return true;
            }
            continue;
        }
        // A head whose end arrived but lies past the limit is still too large.
        if (end + 4 > kMaxRequestHead) {
            Answer(connection, 431, "Reject");
            return true;
        }
        const auto head = ParseRequestHead(std::string_view(connection.received).substr(0, end));
        if (!head)
            Answer(connection, 400, "Reject");
        else if (head->announcesBody || end + 4 < connection.received.size())
            Answer(connection, 413, "Reject");
        else {
            // The handler runs on the server thread, inside Receive.
            const RedirectAnswer answer = m_handler(head->request);
            Answer(connection, answer.status, answer.body);
        }
        return true;
    }
}

bool RedirectServer::Step(Connection& connection)
{
    if (!connection.answered && !Receive(connection))
        return false;
    if (connection.answered && !connection.unsent.empty()) {
        // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE. After a partial send the
        // rest stays in unsent until the next POLLOUT.
        const ssize_t n = ::send(connection.fd, connection.unsent.data(), connection.unsent.size(), MSG_NOSIGNAL);
        if (n > 0)
            connection.unsent.erase(0, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    // Answered: the connection ends here, whatever else it sends.
    return !(connection.answered && connection.unsent.empty());
}

// Erasing from a list invalidates only this iterator, which is why every caller takes the next one
// before calling.
void RedirectServer::Drop(std::list<Connection>& connections, std::list<Connection>::iterator at)
{
    ::close(at->fd);
    connections.erase(at);
}

// When the list is full, each held connection is stepped once without polling, and finished or
// failed ones are dropped. If that frees no place, the oldest unanswered connection goes, or else
// the oldest of all. A connection that still has an answer to send therefore outlasts one that is
// still reading.
void RedirectServer::MakeRoom(std::list<Connection>& connections)
{
    if (connections.size() < kMaxConnections)
        return;
    for (auto at = connections.begin(); at != connections.end();) {
        const auto next = std::next(at);
        if (!Step(*at))
            Drop(connections, at);
        at = next;
    }
    if (connections.size() < kMaxConnections)
        return;
    const auto unanswered =
        std::find_if(connections.begin(), connections.end(), [](const Connection& c) { return !c.answered; });
    Drop(connections, unanswered != connections.end() ? unanswered : connections.begin());
}

void RedirectServer::Accept(int listening, std::list<Connection>& connections)
{
    // A turn takes a bounded number, so that the connections held get their turn too.
    for (std::size_t taken = 0; taken < 2 * kMaxConnections; ++taken) {
        // TCP_DEFER_ACCEPT usually hands over a connection only once data has arrived, so the Step
        // below can often answer it and close it without holding it.
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Connection arrived{fd, Clock::now() + m_requestTimeout, {}, {}, false};
        // Its request is mostly there already, and then answered at once.
        if (!Step(arrived)) {
            ::close(fd);
            continue;
        }
        // Room is made before the push, so the list never holds more than kMaxConnections.
        MakeRoom(connections);
        connections.push_back(std::move(arrived));
    }
}

void RedirectServer::Serve()
{
    // Only this thread touches the list, so it needs no lock.
    std::list<Connection> connections;  // oldest first
    for (;;) {
        std::vector<pollfd> watched;
        watched.push_back({m_wake, POLLIN, 0});
        for (const int fd : m_listening)
            watched.push_back({fd, POLLIN, 0});
        // Poll wakes at least once a second, and sooner at the nearest connection deadline.
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (const Connection& connection : connections) {
            // The watched order is the wake fd, then the listeners, then the connections in list
            // order; the loop below matches revents by that index.
            watched.push_back({connection.fd, static_cast<short>(connection.answered ? POLLOUT : POLLIN), 0});
            next = std::min(next, connection.deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        // A deadline already past gives a negative wait, which becomes 0 so poll returns at once.
        if (::poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(0, wait.count()))) < 0
            && errno != EINTR)
            break;
        // The wake fd is checked first, so Close stops the thread even with requests pending.
        if (watched[0].revents != 0)
            break;
        // The connections first, in the order they were polled; new ones wait for the next turn.
        const Clock::time_point now = Clock::now();
        std::size_t index = 1 + m_listening.size();
        for (auto at = connections.begin(); at != connections.end(); ++index) {
            const auto following = std::next(at);
            const bool ready = watched[index].revents != 0;
            // A passed deadline drops the connection even if it was ready and still sending.
            if ((ready && !Step(*at)) || now >= at->deadline)
                Drop(connections, at);
            at = following;
        }
        // New connections are accepted only after the held ones are served, so the index walk
        // above never meets a connection that was not polled.
        for (std::size_t i = 0; i < m_listening.size(); ++i)
            if ((watched[1 + i].revents & POLLIN) != 0)
                Accept(m_listening[i], connections);
    }
    // Connections still open when the server stops are closed without an answer.
    while (!connections.empty())
        Drop(connections, connections.begin());
}
