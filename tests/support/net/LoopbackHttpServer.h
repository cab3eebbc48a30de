#pragma once
// The tests' HTTP/1.1 server on a loopback port. It records every request as it came (the head as
// sent, and the body) and answers it as the test's handler says: with a whole reply, at once or in
// parts with a pause before each, the connection then closed or kept for the next request; with a head and then a body that never
// ends, sent as fast as the client takes it or trickled; or not at all, the connection held. It
// can also stand between the client and a service, as a forward proxy. Every connection has a
// thread of its own, and every wait of the server looks at its stop flag, so that its end never
// waits for a client.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrum::test {

struct RawRequest {
    std::string head;  // request line and header lines, CR LF separated, without the blank line
    std::string body;

    std::string RequestLine() const;
    // Every header line with this name (case-insensitive), values as sent.
    std::vector<std::string> HeaderValues(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    // A body that never ends, after the reply's head. The server stops sending only when the
    // client cuts the connection, or after `capBytes` (so that a client that takes everything
    // fails its test instead of the machine); then it holds the connection silent.
    struct EndlessBody {
        std::uint64_t capBytes = std::uint64_t{512} << 20;
        // In chunks of one piece each (the head must say "Transfer-Encoding: chunked").
        bool chunked = false;
        // As header lines of one piece each ("X-Pad: ...", the head left open): a header block
        // that never ends.
        bool headerLines = false;
        std::size_t pieceBytes = std::size_t{256} * 1024;
        // Waited after each piece: a server that trickles its body never falls silent for long.
        std::chrono::milliseconds pause{0};
    };

    // What the server does with one request.
    struct Reply {
        // Implicit: a whole reply is the usual answer.
        Reply(std::string whole = {}) : bytes(std::move(whole)) {}

        std::string bytes;                   // sent as they stand: status line, header lines and what body there is
        std::vector<std::string> later;      // after the bytes, each after kPartPause: a reply that comes in parts
        std::optional<EndlessBody> endless;  // after the bytes, a body that never ends
        bool silent = false;                 // nothing at all: the connection is held
    };
    using Handler = std::function<Reply(const RawRequest&)>;

    // The pause before each later part of a reply: long enough that the client has read what came
    // before it on its own.
    static constexpr std::chrono::milliseconds kPartPause{200};

    struct Options {
        // A numeric loopback address: "127.0.0.1", another IPv4 loopback address (another host
        // to the client), or "::1".
        std::string address = "127.0.0.1";
        // Kept alive: every request of a connection is answered until the client closes it, or
        // until the server drops it without a word after this long without a request.
        std::optional<std::chrono::milliseconds> idleDrop = std::nullopt;
    };

    // Throws std::runtime_error when it cannot listen there.
    LoopbackHttpServer(Handler handler, Options options);
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" ("http://[::1]:<port>").
    std::string BaseUrl() const;
    std::vector<RawRequest> Requests() const;
    // Connections accepted, and those of them dropped for being idle.
    int Connections() const { return m_connections; }
    int IdleDrops() const { return m_idleDrops; }
    // Whole replies sent.
    int Answered() const { return m_answered; }
    // Bytes of endless bodies sent so far, over every connection.
    std::uint64_t EndlessBytesSent() const { return m_endlessBytes; }
    // Connections that the client closed while the server was still sending or holding them.
    int ClosedByClient() const { return m_closedByClient; }

    // Replies wait from now on (at most kWaitLimit) until ReleaseReplies(); requests are
    // recorded as they come.
    void HoldReplies() { m_held = true; }
    void ReleaseReplies() { m_held = false; }

    static std::string Response(int status, const std::string& contentType, const std::string& body);
    // The same without "Connection: close", for a kept-alive server.
    static std::string KeptAliveResponse(int status, const std::string& contentType, const std::string& body);
    // `head`, then a body that never ends.
    static Reply Endless(std::string head, EndlessBody body);
    static Reply Endless(std::string head);
    // A 200 reply of `contentType` whose chunked body comes one byte a second for `seconds`,
    // after which the connection is held silent.
    static Reply Trickle(const std::string& contentType, int seconds);
    // No answer: the connection is held until the client goes (or kWaitLimit has passed).
    static Reply Silence();
    // A forward proxy: sends an absolute-form request on to its origin server (a loopback one)
    // and relays the reply.
    static std::string Forward(const RawRequest& request);

private:
    void Serve();
    void ServeConnection(int fd);
    void SendEndless(int fd, const EndlessBody& body);
    void HoldUntilTheClientGoes(int fd);

    Handler m_handler;
    Options m_options;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_held{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_idleDrops{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_closedByClient{0};
    std::atomic<std::uint64_t> m_endlessBytes{0};
    mutable std::mutex m_mutex;
    std::vector<RawRequest> m_requests;
    std::vector<std::thread> m_connectionThreads;  // joined when serving ends
    std::thread m_thread;
};

}  // namespace kestrum::test
