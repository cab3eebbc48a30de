#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The current user's Internet proxy settings, in the shape the system's proxy query gives
// them: an automatic-configuration script address and a proxy text "host:port".
struct UserProxySettings {
    std::string autoConfigUrl;
    std::string proxy;
    // Proxy variables that are set but name a proxy the HTTP client cannot use (a scheme other
    // than http or https, no host, a port that is not one), each as "<name>: <why>" without
    // its value, which may hold a password. They are passed over for the next variable.
    std::vector<std::string> skipped;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the proxy from https_proxy, http_proxy, all_proxy (lower case first, then upper case
// for each); the first usable one counts. The value is reduced to "host:port": the scheme is
// kept, user information and any path are dropped, an IPv6 literal keeps its brackets, and a
// missing port becomes 80. Without any of them set: nullopt, as when the system has no
// settings for the user; with only unusable ones: an empty proxy and what was skipped.
std::optional<UserProxySettings> GetUserProxySettings();
std::optional<UserProxySettings> GetUserProxySettings(const EnvironmentLookup& lookup);
