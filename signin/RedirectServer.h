#pragma once
// The small HTTP server that the single sign-on's redirect comes to. It takes what a redirect can
// be and nothing more: a request line and headers of kMaxRequestHead bytes at most, and no body.
// A larger request is refused (431, or 413 for one that announces a body) and its connection
// closed without the rest being read, so that another local user's endless request costs
// nothing. Every answer closes its connection. It listens on all the loopback addresses it is
// given or on none, and serves them on one thread of its own, which closing joins.
// It holds up under a flood of connections from another local user: the system keeps
// connections that have sent nothing yet (with the system's largest queue when the backlog asked
// for is 0), so that idle ones never stand before a redirect; a connection that has not sent its
// request head within kHeadTimeout is closed; and before a connection is closed to make room for
// a new one, every request that has arrived is answered.
#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct RedirectRequest {
    std::string method;
    std::string target;  // as sent: the path and the query
};

struct RedirectAnswer {
    int status = 404;
    std::string body;  // sent as "text/plain; charset=utf-8"
};

// What the head of a request says, read from its request line and header lines up to the blank
// line (the blank line itself not included). Nothing when it is not a request head of an
// origin-form target ("/..."), or when it announces a body (Content-Length other than 0, or a
// Transfer-Encoding), which a redirect never has.
struct RequestHead {
    RedirectRequest request;
    bool announcesBody = false;
};
std::optional<RequestHead> ParseRequestHead(std::string_view head);

class RedirectServer {
public:
    static constexpr std::size_t kMaxRequestHead = std::size_t{16} * 1024;
    // Connections served at once; a new one beyond them closes the oldest that has no answer.
    static constexpr std::size_t kMaxConnections = 32;
    // A browser sends its request as soon as it has connected.
    static constexpr std::chrono::seconds kHeadTimeout{3};

    using Handler = std::function<RedirectAnswer(const RedirectRequest&)>;

    // Listens on `port` of every address of `addresses` (numeric, loopback) or throws
    // std::runtime_error naming the address that could not be taken. An IPv6 address is left out
    // when the machine has no IPv6. `handler` runs on the server's thread; a connection that has
    // not sent its request within `requestTimeout`, or kHeadTimeout if that is shorter, is
    // closed. A `backlog` of 0 is the system's largest.
    RedirectServer(const std::vector<std::string>& addresses, int port, Handler handler,
                   std::chrono::milliseconds requestTimeout, int backlog);
    ~RedirectServer();
    RedirectServer(const RedirectServer&) = delete;
    RedirectServer& operator=(const RedirectServer&) = delete;

    // Stops listening and serving; returns once the server's thread has ended.
    void Close();

private:
    struct Connection;
    void Serve();
    // Takes the connections waiting on `listening`, a turn's worth.
    void Accept(int listening, std::list<Connection>& connections);
    // Closes connections, when all places are taken, until one is free: first those whose
    // request has arrived, once answered; then the oldest without an answer.
    void MakeRoom(std::list<Connection>& connections);
    static void Drop(std::list<Connection>& connections, std::list<Connection>::iterator at);
    // Reads what has arrived and sends what is answered; false when the connection is done with.
    bool Step(Connection& connection);
    // Reads what has arrived; false when the connection is done with.
    bool Receive(Connection& connection);
    // Queues the answer.
    void Answer(Connection& connection, int status, const std::string& body);

    Handler m_handler;
    std::chrono::milliseconds m_requestTimeout;
    std::vector<int> m_listening;
    int m_wake = -1;  // an eventfd that ends the serving thread
    std::thread m_thread;
};
