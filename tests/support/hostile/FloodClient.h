#pragma once
// A hostile HTTP client: it sends the start of a request and then goes on sending `filler`
// (header lines that never end, or a body that never ends) as fast as the server takes it,
// until the server cuts the connection or `capBytes` are sent. With an empty filler it is a plain
// request: the start is sent and the reply read.
#include <chrono>
#include <cstdint>
#include <string>

struct FloodOutcome {
    bool connected = false;
    bool cutByServer = false;  // the server closed the connection while the request went on
    std::uint64_t sent = 0;    // bytes sent, start included
    std::string reply;         // what the server answered before it closed, as far as it arrived
};

// `address` is a numeric loopback address, "127.0.0.1" or "::1". The request starts `pause`
// after the connection was made (a browser that opened its connection ahead).
FloodOutcome FloodRequest(const std::string& address, int port, const std::string& start, const std::string& filler,
                          std::uint64_t capBytes = std::uint64_t{256} << 20,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0));
