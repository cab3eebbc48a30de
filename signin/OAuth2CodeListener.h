#pragma once
// The loopback listener that catches the identity provider's redirect at the end of a single
// sign-on. It binds 127.0.0.1 only, takes the redirect only when it carries a non-empty "code"
// and the "state" that was sent, and completes its wait once: true for such a redirect (after
// the token exchange when a client secret is configured), false for anything else.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <cpprest/http_listener.h>
#include <cpprest/oauth2.h>
#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"

class OAuth2CodeListener {
public:
    // Opens the listener at once, on the loopback address and the port of `listenUri`.
    // `endBrowser` is called (on a thread of the HTTP library) when a redirect ends the flow.
    OAuth2CodeListener(web::uri listenUri, web::http::experimental::listener::http_listener_config config,
                       web::http::oauth2::experimental::oauth2_config& oauthConfig, ConfigData* settings,
                       std::function<void()> endBrowser);
    ~OAuth2CodeListener();
    OAuth2CodeListener(const OAuth2CodeListener&) = delete;
    OAuth2CodeListener& operator=(const OAuth2CodeListener&) = delete;

    bool IsOpen() const { return m_open; }
    pplx::task<bool> ListenForCode();
    // Ends the wait with false (the browser was closed without a redirect).
    void Abandon();
    void Close();

private:
    void OnRequest(web::http::http_request request);
    static void OnTokenReceived(pplx::task<void> task, pplx::task_completion_event<bool> event);
    void Complete(bool accepted);

    std::unique_ptr<web::http::experimental::listener::http_listener> m_listener;
    pplx::task_completion_event<bool> m_event;
    web::http::oauth2::experimental::oauth2_config& m_oauthConfig;
    std::mutex m_mutex;
    ConfigData* m_settings;
    std::function<void()> m_endBrowser;
    bool m_open = false;
    bool m_completed = false;  // guarded by m_mutex
};

// The address the listener binds for a redirect address: the same port and path on 127.0.0.1.
web::uri LoopbackListenUri(const web::uri& redirectUri);
