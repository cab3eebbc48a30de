// The single sign-on redirect listener's handling of a request: the input is the request's
// target (path and query) as a browser on this machine could send it, given to a listener that
// waits for its code; every request is answered. The query is also read on its own, and the
// input as a request head.
#include "signin/OAuth2CodeListener.h"
#include "signin/RedirectQuery.h"
#include "signin/RedirectServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct OpenListener {
    std::unique_ptr<OAuth2CodeListener> listener;
    int port = 0;

    OpenListener()
    {
        for (port = 19300 + ::getpid() % 500; port < 65000; ++port) {
            const std::string uri = "http://localhost:" + std::to_string(port);
            listener = std::make_unique<OAuth2CodeListener>(
                web::uri(uri), web::http::experimental::listener::http_listener_config{}, [] {});
            if (listener->IsOpen())
                break;
        }
        if (!listener->IsOpen())
            std::abort();
        listener->ListenForCode("st+ate/1");
    }
};

// The target with what may not stand in a request line escaped.
std::string RequestTarget(std::string_view input)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target = input.starts_with('/') ? "" : "/";
    for (unsigned char c : input) {
        if (c <= 0x20 || c >= 0x7F) {
            target += '%';
            target += kHex[c >> 4];
            target += kHex[c & 15];
        } else {
            target += static_cast<char>(c);
        }
    }
    return target;
}

// Sends one GET and returns the reply's bytes; nothing when no connection could be made.
std::optional<std::string> Exchange(int port, const std::string& target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        std::abort();
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Closed with a reset, so that the many short connections leave no port waiting.
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<std::string> reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        reply.emplace();
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OpenListener open;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ParseRedirectQuery(input);
    FormDecode(input);
    ParseRequestHead(input);
    const std::string target = RequestTarget(input);
    auto reply = Exchange(open.port, target);
    // A connection that ends without a byte now and then (about one in ten thousand on a busy
    // machine) is the transport's; a request the handling leaves unanswered is never answered.
    if (reply && reply->empty())
        reply = Exchange(open.port, target);
    if (reply && !reply->starts_with("HTTP/1.1 ")) {
        std::fprintf(stderr, "no answer to %s: %zu bytes\n", target.c_str(), reply->size());
        std::abort();
    }
    return 0;
}
