#pragma once
#include <functional>
#include <optional>
#include <string>


// The current user's Internet proxy settings, in the shape the system's proxy query gives
// them: an automatic-configuration script address and a proxy text "host:port".
struct UserProxySettings {
    std::string autoConfigUrl;
    std::string proxy;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the proxy from https_proxy, http_proxy, all_proxy (lower case first, then upper case
// for each). The value is reduced to "host:port": the scheme is kept, user information and
// any path are dropped, and a missing port becomes 80. Without any of them: nullopt, as
// when the system has no settings for the user.
std::optional<UserProxySettings> GetUserProxySettings();
std::optional<UserProxySettings> GetUserProxySettings(const EnvironmentLookup& lookup);

