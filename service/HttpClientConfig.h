#pragma once
#include <chrono>

#include <cpprest/http_client.h>

#include "core/ConfigData.h"

// Request timeout of every call to the signing service.
inline constexpr std::chrono::seconds kServiceRequestTimeout{360};

// The HTTP client configuration for the settings' proxy section: no proxy, the user's proxy
// (auto-detect) or the stored host and port. Proxy credentials are never passed on, and no
// redirect is followed (a 3xx reply is the reply). Throws
// when the resulting proxy address cannot be parsed.
web::http::client::http_client_config MakeHttpClientConfig(const ConfigData& settings);
