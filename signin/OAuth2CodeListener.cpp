#include "signin/OAuth2CodeListener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <openssl/crypto.h>

#include <algorithm>

#include "core/TextConversion.h"
#include "core/WriteLog.h"

namespace {

bool IsLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

// Compared in constant time: how long a refusal takes says nothing of how much of a guess was right.
bool SameState(const std::string& received, const std::string& sent)
{
    return !sent.empty() && received.size() == sent.size()
           && CRYPTO_memcmp(received.data(), sent.data(), sent.size()) == 0;
}

// The host of an address as the resolver and the sockets take it: an IPv6 literal without brackets.
std::string BareHost(const std::string& host)
{
    return host.size() >= 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
}

}  // namespace

std::vector<std::string> RedirectListenAddresses(const web::uri& redirectUri)
{
    const std::string host = BareHost(redirectUri.host());
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return {host};
    std::vector<std::string> addresses{"127.0.0.1", "::1"};
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host.empty() && ::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* at = found; at; at = at->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw =
                at->ai_family == AF_INET
                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr)
                    : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr);
            if (IsLoopback(at->ai_addr) && ::inet_ntop(at->ai_family, raw, text, sizeof text)
                && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
                addresses.emplace_back(text);
        }
        ::freeaddrinfo(found);
    }
    return addresses;
}

OAuth2CodeListener::OAuth2CodeListener(const web::uri& redirectUri,
                                       const web::http::experimental::listener::http_listener_config& config,
                                       std::function<void()> endBrowser)
    : m_path(redirectUri.path().empty() ? "/" : redirectUri.path()), m_endBrowser(std::move(endBrowser))
{
    try {
        const int port = redirectUri.port() > 0 ? redirectUri.port() : 80;
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(config.timeout());
        m_server = std::make_unique<RedirectServer>(
            RedirectListenAddresses(redirectUri), port,
            [this](const RedirectRequest& request) { return OnRequest(request); }, timeout, config.backlog());
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
    }
}

OAuth2CodeListener::~OAuth2CodeListener()
{
    Close();
}

void OAuth2CodeListener::Close()
{
    if (m_server)
        m_server->Close();
}

pplx::task<bool> OAuth2CodeListener::ListenForCode(std::string state)
{
    {
        std::lock_guard lock(m_mutex);
        m_expectedState = std::move(state);
        m_listening = true;
    }
    return pplx::create_task(m_event);
}

void OAuth2CodeListener::Abandon()
{
    std::lock_guard lock(m_mutex);
    if (m_decided)
        return;  // a redirect came first; its outcome stands
    m_decided = true;
    m_event.set(false);
}

OAuth2CodeListener::Redirect OAuth2CodeListener::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

RedirectAnswer OAuth2CodeListener::OnRequest(const RedirectRequest& request)
{
    const RedirectAnswer done{200, "Done"};
    RedirectAnswer reject{404, "Reject"};
    const std::size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    if (path != m_path || query.empty())
        return reject;  // not a redirect (the browser also asks for "/favicon.ico"): it decides nothing
    const auto parameters = ParseRedirectQuery(query);
    bool decidedNow = false;
    bool success = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the provider's redirect carries the state that was sent. Anything else (another
        // local user's request, a redirect of another sign-on) is refused and decides nothing:
        // the sign-on waits on for its own redirect.
        if (!m_listening || !parameters || !SameState(parameters->state, m_expectedState))
            return reject;
        success = parameters->error.empty() && !parameters->code.empty();
        if (!m_decided) {
            m_decided = true;
            decidedNow = true;
            if (success) {
                m_received = Redirect{Utf8ToWide(parameters->code), Utf8ToWide(parameters->state)};
                m_event.set(true);
            } else {
                Refuse(*parameters);
            }
        }
    }
    // The browser is told to close before it gets the page, so that whoever sees the page
    // knows the browser has been ended.
    if (decidedNow && m_endBrowser)
        m_endBrowser();
    // A reload after the decision is answered as the first one would have been.
    return success ? done : reject;
}

void OAuth2CodeListener::Refuse(const RedirectParameters& parameters)
{
    if (!parameters.error.empty())
        WriteLog("Single sign-on refused by the provider: %s\n", parameters.error.c_str());
    else
        WriteLog("Single sign-on redirect without a code\n");
    m_event.set(false);
}
