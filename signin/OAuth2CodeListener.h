#pragma once
// The loopback listener that catches the identity provider's redirect at the end of a single
// sign-on. It binds 127.0.0.1 only. Once the session listens for the code, the first request
// that carries a redirect ("/" with a query) decides the outcome, once: true when it holds a
// non-empty "code" and the "state" that was sent (after the token exchange when the
// configuration holds a client secret), false for any other redirect. Requests for other
// paths (the browser's "/favicon.ico") are refused and decide nothing.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <cpprest/http_listener.h>
#include <cpprest/oauth2.h>
#include <pplx/pplxtasks.h>

#include "signin/RedirectQuery.h"

class OAuth2CodeListener {
public:
    // Opens the listener at once, on the loopback address and the port of `listenUri`.
    // `endBrowser` is called (on a thread of the HTTP library, without any lock held) when a
    // redirect has decided the outcome: the browser has nothing more to show.
    OAuth2CodeListener(web::uri listenUri, web::http::experimental::listener::http_listener_config config,
                       web::http::oauth2::experimental::oauth2_config& oauthConfig,
                       std::function<void()> endBrowser);
    ~OAuth2CodeListener();
    OAuth2CodeListener(const OAuth2CodeListener&) = delete;
    OAuth2CodeListener& operator=(const OAuth2CodeListener&) = delete;

    bool IsOpen() const { return m_open; }
    // Starts taking redirects that must carry `state` (UTF-8, as sent); the task ends with the
    // outcome. Redirects before this call are refused and decide nothing.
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
    void OnRequest(web::http::http_request request);
    // The decision on the first redirect (under the lock).
    void TakeRedirect(const RedirectParameters& parameters);
    void Refuse(const std::optional<RedirectParameters>& parameters);
    static void OnTokenReceived(pplx::task<void> exchange, pplx::task_completion_event<bool> event);
    static void Reply(web::http::http_request& request, bool done);

    std::unique_ptr<web::http::experimental::listener::http_listener> m_listener;
    pplx::task_completion_event<bool> m_event;
    web::http::oauth2::experimental::oauth2_config& m_oauthConfig;
    std::function<void()> m_endBrowser;
    bool m_open = false;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    bool m_listening = false;
    bool m_decided = false;
    std::string m_expectedState;
    Redirect m_received;
};

// The address the listener binds for a redirect address: the same port and path on 127.0.0.1.
web::uri LoopbackListenUri(const web::uri& redirectUri);
