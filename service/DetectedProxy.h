#pragma once
// The proxy of the user's settings as the program reads it (the environment's proxy variables),
// shared by the service client's auto-detect path and the update check.
#include <optional>
#include <string>

#include <cpprest/http_client.h>

#include "platform/UserProxySettings.h"

struct DetectedProxy {
    // What the system gave, for the log; nullopt when it has no settings for the user.
    std::optional<UserProxySettings> system;
    // The proxy text without its scheme, split at its first ":"; an empty host is no proxy.
    std::string host;
    int port = 0;

    // "http://" host ":" port.
    std::string Url() const;
    // The proxy for the HTTP library; nullopt when there is no host or the library cannot parse
    // the address.
    std::optional<web::web_proxy> Proxy() const;
};

DetectedProxy DetectUserProxy();

// The proxy at `url` ("http://host:port") as the HTTP library connects to it; throws when the
// address cannot be parsed.
web::web_proxy ProxyAt(const std::string& url);
