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

ServiceClient::ServiceClient(std::chrono::milliseconds reuseWithin) : reuseWithin_(reuseWithin) {}
ServiceClient::~ServiceClient() = default;

web::http::client::http_client& ServiceClient::For(const ConfigData& settings)
{
    const std::chrono::milliseconds timeout = ServiceRequestTimeout();
    const bool reusable = made_ && made_->serviceUrl == settings.restAPI.service_url && made_->proxy == settings.proxy
                          && made_->timeout == timeout && made_->lastCallEnded
                          && Clock::now() - *made_->lastCallEnded < reuseWithin_;
    if (!reusable) {
        made_.reset();
        auto config = MakeHttpClientConfig(settings);
        config.set_timeout(timeout);
        made_ = std::make_unique<Made>(Made{settings.restAPI.service_url, settings.proxy, timeout,
                                            web::http::client::http_client(WideToUtf8(settings.restAPI.service_url),
                                                                           config),
                                            std::nullopt});
    }
    // A call that never ends (an exception before the reply) leaves the client unusable.
    made_->lastCallEnded.reset();
    return made_->client;
}

void ServiceClient::CallEnded()
{
    if (made_)
        made_->lastCallEnded = Clock::now();
}

const std::string& ServiceClient::UserAgent()
{
    if (!userAgent_)
        userAgent_ = WideToUtf8(BuildUserAgent());
    return *userAgent_;
}
