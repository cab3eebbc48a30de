#pragma once
// The single sign-on session: the OAuth 2.0 authorization-code flow in the embedded browser,
// with the redirect caught by the loopback listener. The session holds its own settings copy,
// which receives the code and the state of the redirect once the flow has succeeded.
#include <functional>
#include <memory>
#include <string>

#include <cpprest/http_client.h>
#include <cpprest/http_listener.h>
#include <cpprest/oauth2.h>

#include "core/ConfigData.h"
#include "signin/OAuth2CodeListener.h"

// The browser's side of the flow, as the session sees it.
// - `open(url)` shows the identity provider's pages and returns once the browser is gone: IDOK
//   when `end` closed it, anything else when the user did. Only the session's own thread calls it.
// - `end()` is called by the redirect listener, from a thread of the HTTP library, once a
//   redirect has decided the outcome; it closes the browser if one is showing.
// The browser never decides the outcome: the listener does. Closing it by hand only makes the
// session end the wait with false when no redirect has come.
struct SsoBrowser {
    std::function<int(const std::u16string& url)> open;
    std::function<void()> end;
};

class oauth2_session {
public:
    // `cancellation` is the sign-on worker's: it ends a token exchange at once.
    oauth2_session(std::u16string name, const std::u16string& clientKey, const std::u16string& clientSecret,
                   const std::u16string& authorizationEndpoint, const std::u16string& tokenEndpoint,
                   std::u16string redirectUri, ConfigData settings,
                   const web::http::experimental::listener::http_listener_config& listenerConfig, SsoBrowser browser,
                   pplx::cancellation_token cancellation = pplx::cancellation_token::none());
    virtual ~oauth2_session();
    oauth2_session(const oauth2_session&) = delete;
    oauth2_session& operator=(const oauth2_session&) = delete;

    // The flow: false when there is no client key, no state, the listener could not open, the
    // browser was closed without a redirect, or the redirect or the token exchange was refused.
    // With a client secret, the code is exchanged for a token on the calling thread, by the
    // program's own client, and the token handed to the OAuth configuration.
    bool Run();
    // True when Run failed because the redirect listener could not be opened.
    bool ListenerFailed() const { return m_listenerFailed; }
    void CloseListener();

    const ConfigData& Settings() const { return m_settings; }
    void SetSettings(const ConfigData& settings) { m_settings = settings; }
    // The address the browser is sent to (valid once the flow has started).
    std::u16string AuthorizationAddress() const;

protected:
    virtual bool RunInternal() = 0;

private:
    pplx::task<bool> AuthorizationCodeFlow();
    void OpenBrowserAuth(const std::u16string& address);

    web::http::client::http_client_config m_httpConfig;
    web::http::oauth2::experimental::oauth2_config m_oauthConfig;
    ConfigData m_settings;
    std::unique_ptr<OAuth2CodeListener> m_listener;
    std::u16string m_redirectUri;
    std::u16string m_name;
    SsoBrowser m_browser;
    pplx::cancellation_token m_cancellation;
    bool m_listenerFailed = false;
};

class loginsso_session : public oauth2_session {
public:
    using oauth2_session::oauth2_session;

protected:
    bool RunInternal() override { return true; }
};

// A state of the sign-on's own, for a pre-login reply that brings none: 32 random bytes as
// base64url text. The redirect must bring it back; an empty one would check nothing.
std::u16string NewSsoState();

// The authorization address of the pre-login reply with the user name as "login_hint".
std::u16string AuthorizationEndpointWithHint(const std::u16string& authUrl, const std::u16string& user);

// The program's redirect address: the loopback address on port 8888. Tests move it to a free
// port; nothing restores the default.
std::u16string SsoRedirectUri();
void SetSsoRedirectUriForTesting(std::u16string uri);
