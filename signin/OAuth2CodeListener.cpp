#include "signin/OAuth2CodeListener.h"

#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "signin/RedirectQuery.h"

using web::http::http_request;
using web::http::status_codes;

web::uri LoopbackListenUri(const web::uri& redirectUri)
{
    web::uri_builder builder;
    builder.set_scheme("http");
    builder.set_host("127.0.0.1");
    builder.set_port(redirectUri.port() > 0 ? redirectUri.port() : 80);
    builder.set_path(redirectUri.path().empty() ? "/" : redirectUri.path());
    return builder.to_uri();
}

OAuth2CodeListener::OAuth2CodeListener(web::uri listenUri,
                                       web::http::experimental::listener::http_listener_config config,
                                       web::http::oauth2::experimental::oauth2_config& oauthConfig,
                                       std::function<void()> endBrowser)
    : m_oauthConfig(oauthConfig), m_endBrowser(std::move(endBrowser))
{
    try {
        m_listener = std::make_unique<web::http::experimental::listener::http_listener>(
            LoopbackListenUri(listenUri), config);
        m_listener->support([this](http_request request) { OnRequest(std::move(request)); });
        m_listener->open().wait();
        m_open = true;
    } catch (const web::http::http_exception& e) {
        WriteLog("http_exception: %s\n", e.what());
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
    if (!m_open)
        return;
    m_open = false;
    try {
        m_listener->close().wait();
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
    }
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
        return;  // a redirect came first; its outcome (perhaps still being exchanged) stands
    m_decided = true;
    m_event.set(false);
}

OAuth2CodeListener::Redirect OAuth2CodeListener::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void OAuth2CodeListener::Reply(http_request& request, bool done)
{
    // A browser that went away fails the reply's task; that must not end the program.
    request
        .reply(done ? status_codes::OK : status_codes::NotFound, done ? "Done" : "Reject",
               "text/plain; charset=utf-8")
        .then([](pplx::task<void> sent) {
            try {
                sent.get();
            } catch (const std::exception&) {
            }
        });
}

void OAuth2CodeListener::OnRequest(http_request request)
{
    const web::uri& uri = request.relative_uri();
    if (uri.path() != "/" || uri.query().empty()) {
        // Not a redirect (the browser also asks for "/favicon.ico"): it decides nothing.
        Reply(request, false);
        return;
    }
    bool decidedNow = false;
    bool valid = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_listening) {
            Reply(request, false);
            return;
        }
        const auto parameters = ParseRedirectQuery(uri.query());
        valid = parameters && parameters->error.empty() && !parameters->code.empty() &&
                parameters->state == m_expectedState;
        if (!m_decided) {
            m_decided = true;
            decidedNow = true;
            if (valid)
                TakeRedirect(*parameters);
            else
                Refuse(parameters);
        }
    }
    // The browser is told to close before it gets the page, so that whoever sees the page
    // knows the browser has been ended.
    if (decidedNow && m_endBrowser)
        m_endBrowser();
    // A reload after the decision is answered as the first one would have been.
    Reply(request, valid);
}

void OAuth2CodeListener::Refuse(const std::optional<RedirectParameters>& parameters)
{
    if (!parameters)
        WriteLog("Single sign-on redirect that cannot be read\n");
    else if (!parameters->error.empty())
        WriteLog("Single sign-on refused by the provider: %s\n", parameters->error.c_str());
    else
        WriteLog("Single sign-on redirect without a code or with another state\n");
    m_event.set(false);
}

void OAuth2CodeListener::TakeRedirect(const RedirectParameters& parameters)
{
    m_received = Redirect{Utf8ToWide(parameters.code), Utf8ToWide(parameters.state)};
    if (m_oauthConfig.client_secret().empty()) {
        m_event.set(true);
        return;
    }
    // The state was compared in its decoded form; the exchange gets the code as the provider
    // issued it. The continuation holds the event, not this listener.
    try {
        m_oauthConfig.token_from_code(parameters.code).then([event = m_event](pplx::task<void> exchange) {
            OnTokenReceived(std::move(exchange), event);
        });
    } catch (const std::exception& e) {
        // A token endpoint address that cannot be used.
        WriteLog("exception: %s\n", e.what());
        m_event.set(false);
    }
}

void OAuth2CodeListener::OnTokenReceived(pplx::task<void> exchange, pplx::task_completion_event<bool> event)
{
    try {
        exchange.get();
        event.set(true);
    } catch (const web::http::oauth2::experimental::oauth2_exception& e) {
        WriteLog("oauth2_exception: %s\n", e.what());
        event.set(false);
    } catch (const std::exception& e) {
        // A transport failure at the token endpoint ends the wait as well.
        WriteLog("exception: %s\n", e.what());
        event.set(false);
    }
}
