/*
 * Runs the server declared alongside it. The constructor binds and listens, then one thread polls
 * the listening socket and gives every accepted connection a thread of its own. That thread reads
 * requests, records them under m_mutex and sends the handler's reply. Every socket wait goes
 * through Ready, Pause or a poll loop in steps of kStepMs that checks m_stopping, so the
 * destructor's flag reaches each thread within about one step. Unread bytes stay in a
 * per-connection pending buffer, so requests sent back to back are read one after another.
 */
#include "tests/support/net/LoopbackHttpServer.h"

#include "tests/support/net/SocketAddress.h"
#include "tests/support/wait/Eventually.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace kestrum::test {

namespace {

// How long one wait of the server lasts before it looks at its stop flag again.
constexpr int kStepMs = 20;
// A head that passes 1 MiB (2^20 bytes) with no blank line yet ends the connection, so pending
// cannot grow without bound.
constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;

using Stopped = std::function<bool()>;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Waits in short steps until `fd` is ready for `events`; false once `stopped()` holds first.
bool Ready(int fd, short events, const Stopped& stopped)
{
    // poll also reports a hung-up or failed socket as ready; the recv or send that follows then
    // reports it.
    for (;;) {
        if (stopped())
            return false;
        pollfd ready{fd, events, 0};
        if (::poll(&ready, 1, kStepMs) > 0)
            return true;
    }
}

// Appends what comes next on `fd` to `data`; false once the peer went or `stopped()` holds.
bool Receive(int fd, std::string& data, const Stopped& stopped)
{
    char buffer[4096];
    for (;;) {
        if (!Ready(fd, POLLIN, stopped))
            return false;
        // MSG_DONTWAIT stops a spurious readiness from blocking past the stop flag; EAGAIN and
        // EINTR just poll again.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
        // Returns after one recv, so callers loop and check the data after each append.
        return true;
    }
}

// Waits `duration`, or less once `stopped()` holds.
void Pause(std::chrono::milliseconds duration, const Stopped& stopped)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stopped() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool Send(int fd, std::string_view data, const Stopped& stopped)
{
    while (!data.empty()) {
        if (!Ready(fd, POLLOUT, stopped))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
        // partial send leaves the rest in data for the next round.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one message from `fd`, with what came of it before in `pending`: the head, then as many
// body bytes as Content-Length says. What comes after it stays in `pending`.
bool ReadMessage(int fd, std::string& pending, RawRequest& message, const Stopped& stopped)
{
    std::size_t headEnd = std::string::npos;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        // The size check comes before each receive, so pending can pass kMaxHeadBytes by at most
        // one 4096-byte read before the connection is given up.
        if (pending.size() > kMaxHeadBytes || !Receive(fd, pending, stopped))
            return false;
    }
    message.head = pending.substr(0, headEnd);
    const auto lengths = message.HeaderValues("Content-Length");
    // Only the first Content-Length counts, and without one the body is empty. Example: a 100-byte
    // head with Content-Length 5 gives bodyStart 104, and reading goes on until pending holds 109
    // bytes.
    const std::size_t length = lengths.empty() ? 0 : std::stoul(lengths.front());
    const std::size_t bodyStart = headEnd + 4;
    while (pending.size() - bodyStart < length) {
        if (!Receive(fd, pending, stopped))
            return false;
    }
    message.body = pending.substr(bodyStart, length);
    // Bytes beyond the body stay in pending as the start of the next request on a kept-alive
    // connection.
    pending.erase(0, bodyStart + length);
    return true;
}

}  // namespace

std::string RawRequest::RequestLine() const
{
    return head.substr(0, head.find("\r\n"));
}

std::vector<std::string> RawRequest::HeaderValues(const std::string& name) const
{
    std::vector<std::string> values;
    const std::string wanted = Lower(name);
    // Header lines start after the first CR LF, so the request line is never matched.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        // The last line has no CR LF after it, so it runs to the end of head, and start becomes
        // npos, which ends the loop.
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are stripped, so trailing blanks stay in the value. A value of
            // spaces alone becomes empty, since erase takes npos as the rest.
            value.erase(0, value.find_first_not_of(' '));
            values.push_back(value);
        }
        start = end;
    }
    return values;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Options options)
    : m_handler(std::move(handler)), m_options(std::move(options))
{
    // Port 0 lets the system choose; getsockname below reads the chosen port back into the same
    // address.
    auto address = SocketAddress::Of(m_options.address, 0);
    if (!address)
        throw std::runtime_error("loopback server: not a numeric address: " + m_options.address);
    m_listenFd = ::socket(address->Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On any failing step the socket is closed before the throw, because a destructor never runs
    // for a constructor that throws.
    if (m_listenFd < 0 || ::bind(m_listenFd, address->Get(), address->size) != 0 || ::listen(m_listenFd, 16) != 0
        || ::getsockname(m_listenFd, address->Get(), &address->size) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        throw std::runtime_error("loopback server: cannot listen on " + m_options.address);
    }
    m_port = address->Port();
    // The thread starts last, once m_listenFd and m_port are set, because Serve reads them.
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : LoopbackHttpServer(std::move(handler), Options{})
{}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Serve sees the flag, leaves its loop and joins every connection thread. The listening socket
    // is closed only after the join, so no thread polls a closed descriptor.
    m_stopping = true;
    m_thread.join();
    ::close(m_listenFd);
}

std::string LoopbackHttpServer::BaseUrl() const
{
    const bool v6 = m_options.address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + m_options.address + "]" : m_options.address) + ":" + std::to_string(m_port);
}

std::vector<RawRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::Serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // A timeout or a failed poll just goes round, so m_stopping is checked every kStepMs.
        if (::poll(&waiting, 1, kStepMs) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only this thread touches m_connectionThreads, so the vector needs no lock.
        ++m_connections;
        m_connectionThreads.emplace_back([this, fd] {
            ServeConnection(fd);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
    for (auto& thread : m_connectionThreads)
        thread.join();
}

void LoopbackHttpServer::ServeConnection(int fd)
{
    const Stopped stopped = [this] { return m_stopping.load(); };
    std::string pending;
    for (;;) {
        // The idle wait runs only when no bytes are pending, so a request already buffered behind
        // the last one is read at once.
        if (m_options.idleDrop && pending.empty()) {
            const auto dropAt = std::chrono::steady_clock::now() + *m_options.idleDrop;
            pollfd next{fd, POLLIN, 0};
            // Leaves the wait on data, a poll error or a stop, and ReadMessage then finds out
            // which. On a drop, the return lets the thread's lambda shut the socket without a
            // reply.
            while (!m_stopping && ::poll(&next, 1, kStepMs) == 0) {
                if (std::chrono::steady_clock::now() >= dropAt) {
                    ++m_idleDrops;
                    return;
                }
            }
        }
        RawRequest request;
        if (!ReadMessage(fd, pending, request, stopped))
            return;
        {
            std::lock_guard lock(m_mutex);
            // The request is recorded before the handler runs, so Requests() shows it even while
            // its reply is held or never sent.
            m_requests.push_back(request);
        }
        const Reply reply = m_handler(request);
        if (reply.silent) {
            HoldUntilTheClientGoes(fd);
            return;
        }
        const WaitDeadline released;
        // HoldReplies makes the answer wait here, for at most one WaitDeadline.
        while (m_held && !m_stopping && !released.Passed())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bool sent = Send(fd, reply.bytes, stopped);
        for (auto part = reply.later.begin(); sent && part != reply.later.end(); ++part) {
            Pause(kPartPause, stopped);
            sent = Send(fd, *part, stopped);
        }
        if (!sent) {
            // A send cut short by the stop flag does not count as the client's close.
            if (!m_stopping)
                ++m_closedByClient;
            return;
        }
        if (reply.endless) {
            SendEndless(fd, *reply.endless);
            return;
        }
        // Counts only whole replies, once every part has gone; endless, silent and failed replies
        // return before this.
        ++m_answered;
        // Without idleDrop, each connection serves one request and is then closed by its thread.
        if (!m_options.idleDrop)
            return;
    }
}

void LoopbackHttpServer::SendEndless(int fd, const EndlessBody& body)
{
    std::string piece(body.pieceBytes, ' ');
    if (body.chunked) {
        char size[32];
        // With pieceBytes 1 each chunk is "1\r\n \r\n", 6 bytes.
        std::snprintf(size, sizeof size, "%zx\r\n", body.pieceBytes);
        piece = size + piece + "\r\n";
    } else if (body.headerLines) {
        // "X-Pad: " and CR LF take 9 bytes, so the line is pieceBytes long: 256 KiB gives 7 +
        // 262135 + 2 = 262144. std::min keeps the subtraction from wrapping, so a pieceBytes below
        // 9 gives an empty pad.
        piece = "X-Pad: " + std::string(body.pieceBytes - std::min<std::size_t>(body.pieceBytes, 9), 'a') + "\r\n";
    }
    const Stopped stopped = [this] { return m_stopping.load(); };
    // Stops once sent reaches capBytes. The total may pass the cap by up to one piece less a byte;
    // 512 MiB in 256 KiB pieces is exactly 2048 pieces.
    for (std::uint64_t sent = 0; sent < body.capBytes; sent += piece.size()) {
        if (sent > 0 && body.pause.count() > 0)
            Pause(body.pause, stopped);
        if (!Send(fd, piece, stopped)) {
            if (!m_stopping)
                ++m_closedByClient;
            return;
        }
        m_endlessBytes += piece.size();
    }
    // After the cap, the connection is kept open and silent rather than closed.
    HoldUntilTheClientGoes(fd);
}

void LoopbackHttpServer::HoldUntilTheClientGoes(int fd)
{
    // A client that never goes is let go after the limit of every wait, so that its test fails
    // instead of hanging.
    const WaitDeadline deadline;
    char buffer[256];
    while (!m_stopping && !deadline.Passed()) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, kStepMs) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Bytes the client still sends are read and dropped. Only a zero read or an error other
        // than EAGAIN or EINTR counts as the client gone.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ++m_closedByClient;
            return;
        }
    }
}

std::string LoopbackHttpServer::Response(int status, const std::string& contentType, const std::string& body)
{
    // The reason phrase is the word "Status" for every code.
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contentType
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string LoopbackHttpServer::KeptAliveResponse(int status, const std::string& contentType, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contentType
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Endless(std::string head, EndlessBody body)
{
    Reply reply(std::move(head));
    reply.endless = body;
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Endless(std::string head)
{
    return Endless(std::move(head), EndlessBody{});
}

LoopbackHttpServer::Reply LoopbackHttpServer::Trickle(const std::string& contentType, int seconds)
{
    EndlessBody body;
    body.chunked = true;
    body.pieceBytes = 1;
    body.pause = std::chrono::seconds(1);
    // The cap lets exactly `seconds` pieces go. For 3 seconds, capBytes is 18 and pieces go at
    // sent 0, 6 and 12, with a 1 s pause before the second and the third.
    body.capBytes = static_cast<std::uint64_t>(seconds) * std::string_view("1\r\n \r\n").size();
    return Endless("HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                       + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                   body);
}

LoopbackHttpServer::Reply LoopbackHttpServer::Silence()
{
    Reply reply;
    reply.silent = true;
    return reply;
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
    // Without a path, the authority runs to the end of target, since substr takes the oversized
    // count as the rest.
    const std::string authority = target.substr(prefix.size(), pathStart - prefix.size());
    const auto colon = authority.rfind(':');
    // The port is what follows the last colon, or 80 when there is none; the host part plays no
    // role in connecting.
    const int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));

    // Only loopback origins in tests.
    const auto origin = SocketAddress::Of("127.0.0.1", port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, origin->Get(), origin->size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return Response(502, "text/plain", "origin unreachable");
    }
    // Rebuilds the request line in origin form, using "/" when the target had no path, and keeps
    // the rest of the head, which starts with its CR LF. The example becomes "GET /a?b HTTP/1.1".
    std::string head = line.substr(0, methodEnd + 1) + (pathStart == std::string::npos ? "/" : target.substr(pathStart))
                       + line.substr(targetEnd) + request.head.substr(line.size());
    std::string forwarded;
    // Drops each Connection and Proxy-Connection header, matched case-insensitively on the name,
    // and ends every kept line with CR LF, so that one Connection: close and the blank line can
    // follow.
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        const std::string headerLine = head.substr(start, end - start);
        if (Lower(headerLine.substr(0, 11)) != "connection:" && Lower(headerLine.substr(0, 17)) != "proxy-connection:")
            forwarded += headerLine + "\r\n";
        start = end + 2;
    }
    forwarded += "Connection: close\r\n\r\n" + request.body;
    // Forward is static and has no stop flag, so the deadline takes its place: a silent origin
    // ends in a 502 after one WaitDeadline.
    const WaitDeadline deadline;
    const Stopped stopped = [&deadline] { return deadline.Passed(); };
    std::string pending;
    RawRequest reply;  // the same framing: head, then Content-Length bytes
    const bool ok = Send(fd, forwarded, stopped) && ReadMessage(fd, pending, reply, stopped);
    ::close(fd);
    // Relays the origin's head, the blank line and Content-Length bytes of body; anything the
    // origin sent after that is dropped with pending.
    return ok ? reply.head + "\r\n\r\n" + reply.body : Response(502, "text/plain", "no reply from origin");
}

}  // namespace kestrum::test
