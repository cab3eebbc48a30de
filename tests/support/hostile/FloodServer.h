#pragma once
// A hostile HTTP server on a loopback port: every request is answered with a head of the test's
// choice and then a body that does not end, sent as fast as the client takes it. It stops
// sending only when the client cuts the connection, or after `capBytes` (so that a client that
// takes everything fails its test instead of the machine); then it holds the connection until
// the client goes.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class FloodServer {
public:
    struct Options {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        std::uint64_t capBytes = std::uint64_t{512} << 20;
        // The body in chunks of 256 KB (the head must say "Transfer-Encoding: chunked").
        bool chunked = false;
    };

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
