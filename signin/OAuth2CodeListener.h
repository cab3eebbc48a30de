#pragma once
// The loopback listener that catches the identity provider's redirect at the end of a single
// sign-on. It listens on every loopback address the redirect's host name stands for (127.0.0.1
// and ::1 for "localhost": a browser may try either), or it does not open at all, so that no
// other local user's server can take the redirect on an address it left free. Once the session
// listens for the code, only a redirect that carries the "state" that was sent (never empty)
// decides the outcome, once: true with a non-empty "code", false with the provider's "error" (or
// with neither). Every other request (another path such as the browser's "/favicon.ico", no
// query, no state or another one, a query that cannot be read) is refused and decides nothing,
// so that no other local user can end the sign-on. Requests larger than a redirect can be are
// refused unread, and a flood of connections does not keep the redirect out (RedirectServer).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <cpprest/http_listener.h>
#include <pplx/pplxtasks.h>

#include "signin/RedirectQuery.h"
#include "signin/RedirectServer.h"

class OAuth2CodeListener {
public:
    // Opens the listener at once on the loopback addresses and the port of `redirectUri`; the
    // configuration's timeout bounds the wait for a request on a connection, its backlog is the
    // listening sockets'. `endBrowser` is called (on the listener's thread, without any lock
    // held) when a redirect has decided the outcome: the browser has nothing more to show.
    OAuth2CodeListener(const web::uri& redirectUri,
                       const web::http::experimental::listener::http_listener_config& config,
                       std::function<void()> endBrowser);
    ~OAuth2CodeListener();
    OAuth2CodeListener(const OAuth2CodeListener&) = delete;
    OAuth2CodeListener& operator=(const OAuth2CodeListener&) = delete;

    bool IsOpen() const { return m_server != nullptr; }
    // Starts taking redirects that must carry `state` (UTF-8, as sent); the task ends with the
    // outcome. Redirects before this call are refused and decide nothing; with an empty state
    // every redirect is.
    pplx::task<bool> ListenForCode(std::string state);
    // Ends the wait with false unless a redirect has decided already (the browser was closed).
    void Abandon();
    void Close();

    // The code and the state of the redirect that was taken (empty until one was).
    struct Redirect {
        std::u16string code;
        std::u16string state;
    };
    Redirect Received() const;

private:
    RedirectAnswer OnRequest(const RedirectRequest& request);
    void Refuse(const RedirectParameters& parameters);

    std::string m_path;  // the redirect's path, "/" for none
    std::function<void()> m_endBrowser;
    pplx::task_completion_event<bool> m_event;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    bool m_listening = false;
    bool m_decided = false;
    std::string m_expectedState;
    Redirect m_received;

    // Last, so that it goes first: its thread runs OnRequest.
    std::unique_ptr<RedirectServer> m_server;
};

// The addresses the listener takes for a redirect address: a numeric host as it is; a name (the
// program's "localhost") stands for 127.0.0.1 and ::1, as browsers take it, and for whatever
// loopback addresses it resolves to.
std::vector<std::string> RedirectListenAddresses(const web::uri& redirectUri);
