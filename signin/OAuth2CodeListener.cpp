#include "signin/OAuth2CodeListener.h"

#include "core/TextConversion.h"
#include "core/WriteLog.h"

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
                                       ConfigData* settings, std::function<void()> endBrowser)
    : m_oauthConfig(oauthConfig), m_settings(settings), m_endBrowser(std::move(endBrowser))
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

pplx::task<bool> OAuth2CodeListener::ListenForCode()
{
    return pplx::create_task(m_event);
}

void OAuth2CodeListener::Complete(bool accepted)
{
    m_event.set(accepted);  // only the first setting counts
}

void OAuth2CodeListener::Abandon()
{
    Complete(false);
}

void OAuth2CodeListener::OnRequest(http_request request)
{
    const web::uri& uri = request.relative_uri();
    if (uri.path() != "/" || uri.query().empty()) {
        request.reply(status_codes::NotFound, "Reject", "text/plain; charset=utf-8");
        Complete(false);
        return;
    }

    std::lock_guard lock(m_mutex);
    std::string code, state, providerError;
    for (const auto& [name, raw] : web::uri::split_query(uri.query())) {
        std::string value;
        try {
            value = web::uri::decode(raw);
        } catch (const std::exception&) {
            continue;  // a malformed escape is no value at all
        }
        if (name == "code")
            code = value;
        else if (name == "state")
            state = value;
        else if (name == "error")
            providerError = value;
    }
    const std::string sentState = WideToUtf8(m_settings->restAPI.ssoState);
    const bool accepted = !code.empty() && state == sentState && providerError.empty();
    if (!accepted || m_completed) {
        if (!m_completed) {
            if (!providerError.empty())
                WriteLog("Single sign-on refused by the provider: %s\n", providerError.c_str());
            else
                WriteLog("Single sign-on redirect without a code or with another state\n");
        }
        request.reply(status_codes::NotFound, "Reject", "text/plain; charset=utf-8");
        if (!m_completed) {
            m_completed = true;
            Complete(false);
            if (m_endBrowser)
                m_endBrowser();
        }
        return;
    }
    m_completed = true;
    m_settings->restAPI.ssoCode = Utf8ToWide(code);
    m_settings->restAPI.ssoState = Utf8ToWide(state);
    if (!m_oauthConfig.client_secret().empty()) {
        web::uri_builder redirected(m_oauthConfig.redirect_uri());
        redirected.set_query("");
        redirected.append_query("code", code);
        redirected.append_query("state", state);
        // The continuation holds the event itself, not this listener, which may be gone by then.
        m_oauthConfig.token_from_redirected_uri(redirected.to_uri()).then([event = m_event](pplx::task<void> task) {
            OnTokenReceived(std::move(task), event);
        });
    } else {
        Complete(true);
    }
    request.reply(status_codes::OK, "Done", "text/plain; charset=utf-8");
    if (m_endBrowser)
        m_endBrowser();
}

void OAuth2CodeListener::OnTokenReceived(pplx::task<void> task, pplx::task_completion_event<bool> event)
{
    try {
        task.get();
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
