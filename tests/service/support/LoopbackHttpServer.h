#pragma once
// A minimal HTTP/1.1 server on a loopback port for tests that must see the raw request
// bytes (header lines as sent) or stand between the client and the service (a forward proxy).
// One request per connection; every connection is answered with "Connection: close".
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RawRequest {
    std::string head;  // request line and header lines, CR LF separated, without the blank line
    std::string body;

    std::string RequestLine() const;
    // Every header line with this name (case-insensitive), values as sent.
    std::vector<std::string> HeaderValues(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    // Returns the whole response (status line, headers, body) for a request.
    using Handler = std::function<std::string(const RawRequest&)>;

    // Listens on 127.0.0.1, or on ::1 with `ipv6`; throws std::runtime_error when it cannot.
    explicit LoopbackHttpServer(Handler handler, bool ipv6 = false);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RawRequest> Requests() const;

    static std::string Response(int status, const std::string& contentType, const std::string& body);

    // A forward proxy: sends an absolute-form request on to its origin server and relays the reply.
    static std::string Forward(const RawRequest& request);

private:
    void Serve();

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};
