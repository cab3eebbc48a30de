#pragma once
// A hostile HTTP server on a loopback port: every request is answered with a head of the test's
// choice and then a body that does not end, sent as fast as the client takes it, or trickled a
// piece at a time with a pause after each. It stops sending only when the client cuts the
// connection, or after `capBytes` (so that a client that takes everything fails its test instead
// of the machine); then it holds the connection until the client goes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

class FloodServer {
public:
    struct Options {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        std::uint64_t capBytes = std::uint64_t{512} << 20;
        // The body in chunks of one piece each (the head must say "Transfer-Encoding: chunked").
        bool chunked = false;
        std::size_t pieceBytes = std::size_t{256} * 1024;
        // Waited after each piece: a server that trickles its body never falls silent for long.
        std::chrono::milliseconds pause{0};
    };

    // A 200 reply of `contentType` whose chunked body comes one byte a second, `bytes` of them,
    // after which the connection is held silent.
    static Options Trickle(const std::string& contentType, int bytes);

    explicit FloodServer(Options options);
    FloodServer() : FloodServer(Options{}) {}
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Requests() const { return m_requests; }
    // Body bytes sent so far, over every connection.
    std::uint64_t Sent() const { return m_sent; }
    // Connections the client has closed.
    int ClosedByClient() const { return m_closedByClient; }

private:
    void Serve();
    void Flood(int fd);

    Options m_options;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<int> m_closedByClient{0};
    std::thread m_thread;
};
