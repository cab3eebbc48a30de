#pragma once
// The HTTP client of one flow. The calls a flow makes in a row (a synchronisation run, a
// sign-in) share it, and with it their connection to the service. It is made at the first
// call from that call's settings, and made again whenever a call's address or proxy section
// differs from what it was made for, so that every call still goes where its own settings say.
// A new flow starts with a new object: a change of address or of the trusted certificates
// between flows always takes effect. The flow's client description (the User-Agent value) is
// made once, at its first call: the machine's network and name are looked at once per flow.
// Used by one thread at a time.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/ConfigData.h"

namespace web::http::client {
class http_client;
}

class ServiceClient {
public:
    // Servers drop idle connections, some after 5 s, and a request sent on a dropped one fails
    // without an answer. A connection is therefore reused only for a call that follows the last
    // one within this time (the calls of a run, not a flow that waited for the user).
    static constexpr std::chrono::milliseconds kReuseWithin{2000};

    explicit ServiceClient(std::chrono::milliseconds reuseWithin = kReuseWithin);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    // The client for a call with these settings. Throws what the HTTP library throws for an
    // address or a proxy it cannot use.
    web::http::client::http_client& For(const ConfigData& settings);
    // The call made through it has ended.
    void CallEnded();
    // The User-Agent value of the flow's calls (UTF-8).
    const std::string& UserAgent();

private:
    struct Made;
    std::chrono::milliseconds m_reuseWithin;
    std::unique_ptr<Made> m_made;
    std::optional<std::string> m_userAgent;
};
