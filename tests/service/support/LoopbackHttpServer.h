#pragma once
// A minimal HTTP/1.1 server on a loopback port for tests that must see the raw request
// bytes (header lines as sent) or stand between the client and the service (a forward proxy).
// One request per connection, answered with "Connection: close"; or, kept alive, every request
// the client sends on a connection until it closes it or the server drops it after an idle time.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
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
    // Listens on another IPv4 loopback address ("127.0.0.2"): another host to the client.
    LoopbackHttpServer(Handler handler, const std::string& ipv4Address);
    struct KeepAlive {
        // A connection without a request for this long is dropped without a word.
        int idleDropMs = 10000;
    };
    LoopbackHttpServer(Handler handler, KeepAlive keepAlive);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string BaseUrl() const { return "http://" + m_host + ":" + std::to_string(m_port); }
    std::vector<RawRequest> Requests() const;
    // Connections accepted, and those of them dropped for being idle.
    int Connections() const { return m_connections; }
    int IdleDrops() const { return m_idleDrops; }

    static std::string Response(int status, const std::string& contentType, const std::string& body);
    // The same without "Connection: close", for a kept-alive server.
    static std::string KeptAliveResponse(int status, const std::string& contentType, const std::string& body);

    // A forward proxy: sends an absolute-form request on to its origin server and relays the reply.
    static std::string Forward(const RawRequest& request);

private:
    LoopbackHttpServer(Handler handler, bool ipv6, std::optional<KeepAlive> keepAlive,
                       const std::string& ipv4Address = "127.0.0.1");
    void Serve();
    void ServeConnection(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::string m_host;
    std::atomic<bool> m_stopping{false};
    std::optional<KeepAlive> m_keepAlive;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_idleDrops{0};
    mutable std::mutex m_mutex;
    std::vector<RawRequest> m_requests;
    std::thread m_thread;
    std::vector<std::thread> m_connectionThreads;  // kept-alive connections, joined when serving ends
};
