// Raw bytes of a server, as the HTTP library's client reads them from a loopback connection, then
// as the service call reads the reply: its head, its body through the reply bound, the body as
// JSON and the reply record filled from it. The server sends the input and ends the connection.
#include "platform/UniqueFd.h"
#include "service/BoundedReply.h"
#include "service/RestResponse.h"

#include <cpprest/http_client.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// How long one input may take: the connection's steps and the call's own time-out.
constexpr int kStepMs = 5000;

// The server's end: a socket listening on a loopback port of its own, for the whole run.
class Listener {
public:
    Listener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd.Get() < 0 || ::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(m_fd.Get(), 4) != 0
            || ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The next connection; -1 when none comes.
    int Accept() const
    {
        pollfd waiting{m_fd.Get(), POLLIN, 0};
        if (::poll(&waiting, 1, kStepMs) <= 0)
            return -1;
        return ::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    UniqueFd m_fd;
    int m_port = 0;
};

// Reads the client's request head, so that closing the connection later loses none of the reply.
bool ReadRequestHead(int fd)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, kStepMs) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Sends the input, as much as the client takes: a client that refused the reply has gone.
void Send(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, kStepMs) <= 0)
            return;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The reply as the service call reads it.
void ReadReply(const pplx::task<web::http::http_response>& sent, const RequestCancellation& request)
{
    const web::http::http_response response = AwaitResponse(sent, request);
    if (response.status_code() != web::http::status_codes::OK)
        return;
    BoundedBody body = ReadBoundedBody(response, kMaxReplyBytes, OverBound::Refuse, request);
    if (body.cut)
        return;
    std::shared_ptr<void> memoryReturn;
    const std::optional<web::json::value> reply = BoundedBodyAsJson(response, std::move(body.bytes), memoryReturn);
    if (!reply || !reply->is_object())
        return;
    RestResponse record;
    record.FromJson(*reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Listener listener;
    web::http::client::http_client client(listener.BaseUrl());
    const RequestCancellation request(pplx::cancellation_token::none(), std::chrono::milliseconds(kStepMs));
    const pplx::task<web::http::http_response> sent =
        client.request(web::http::http_request(web::http::methods::GET), request.Token());
    {
        const UniqueFd connection(listener.Accept());
        if (connection.Get() >= 0 && ReadRequestHead(connection.Get())) {
            Send(connection.Get(), data, size);
            ::shutdown(connection.Get(), SHUT_WR);
        }
        try {
            ReadReply(sent, request);
        } catch (const web::http::http_exception&) {
            // No reply: the call's usual outcome for a transfer that failed.
        } catch (const std::exception&) {
            // A body that is not JSON, or one that does not fill the record: the call reports it.
        }
    }
    // A request the client never sent ends with the rest.
    try {
        sent.wait();
    } catch (const std::exception&) {
    }
    return 0;
}
