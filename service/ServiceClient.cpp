/*
 * Keeps at most one HTTP client per ServiceClient and decides before each call whether it can be
 * reused. Reuse needs the same address, proxy section and time-out the client was made with, and a
 * previous call that ended through CallEnded less than m_reuseWithin ago. For clears the end mark
 * on every call, so a call that never reports its end forces a new client next time. The
 * User-Agent text is built on its first request and then cached.
 */
#include "service/ServiceClient.h"

#include <cpprest/http_client.h>

#include <optional>

#include "core/TextConversion.h"
#include "service/ClientDescription.h"
#include "service/HttpClientConfig.h"
#include "service/ServiceCall.h"

using Clock = std::chrono::steady_clock;

struct ServiceClient::Made {
    std::u16string serviceUrl;
    ProxyConfig proxy;
    std::chrono::milliseconds timeout;
    web::http::client::http_client client;
    std::optional<Clock::time_point> lastCallEnded;
};

ServiceClient::ServiceClient(std::chrono::milliseconds reuseWithin) : m_reuseWithin(reuseWithin)
{}
ServiceClient::~ServiceClient() = default;

web::http::client::http_client& ServiceClient::For(const ConfigData& settings)
{
    const std::chrono::milliseconds timeout = ServiceRequestTimeout();
    // With the default 2000 ms, a call that ended at t lets the next call at t+1.5 s reuse the
    // client, while a call at t+2.5 s, or one after a proxy change, gets a new one.
    const bool reusable = m_made && m_made->serviceUrl == settings.restAPI.service_url
                          && m_made->proxy == settings.proxy && m_made->timeout == timeout && m_made->lastCallEnded
                          && Clock::now() - *m_made->lastCallEnded < m_reuseWithin;
    if (!reusable) {
        // The old client goes before the new one is made; if MakeHttpClientConfig or the
        // http_client constructor throws, m_made stays empty and the next For starts over.
        m_made.reset();
        auto config = MakeHttpClientConfig(settings);
        config.set_timeout(timeout);
        m_made = std::make_unique<Made>(
            Made{settings.restAPI.service_url, settings.proxy, timeout,
                 web::http::client::http_client(WideToUtf8(settings.restAPI.service_url), config), std::nullopt});
    }
    // A call that never ends (an exception before the reply) leaves the client unusable.
    m_made->lastCallEnded.reset();
    return m_made->client;
}

void ServiceClient::CallEnded()
{
    if (m_made)
        m_made->lastCallEnded = Clock::now();
}

const std::string& ServiceClient::UserAgent()
{
    if (!m_userAgent)
        m_userAgent = WideToUtf8(BuildUserAgent());
    return *m_userAgent;
}
