#include "platform/UserProxySettings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsPort(std::string_view text)
{
    if (text.empty() || text.size() > 5
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // With at most five digits atoi cannot overflow; the range check then rejects 0 and values
    // such as 99999.
    const int port = std::atoi(std::string(text).c_str());
    return port >= 1 && port <= 65535;
}

// The "host:port" text of a proxy variable's value, or why the HTTP client cannot use it.
bool ProxyTextFromUrl(std::string_view url, std::string& text, std::string& why)
{
    std::string scheme;
    if (const auto sep = url.find("://"); sep != std::string_view::npos) {
        // The HTTP client speaks HTTP to its proxy; SOCKS and the like it cannot use.
        const std::string name = LowerCase(url.substr(0, sep));
        if (name != "http" && name != "https") {
            why = "scheme " + name + " is not supported";
            return false;
        }
        scheme = name + "://";
        url.remove_prefix(sep + 3);
    }
    // Path, query and fragment are cut before '@' is searched, so an '@' in a path is not taken as
    // the end of user information.
    if (const auto end = url.find_first_of("/?#"); end != std::string_view::npos)
        url = url.substr(0, end);
    // Credentials are never handed to the connection, so they are not carried along.
    if (const auto at = url.rfind('@'); at != std::string_view::npos)
        url.remove_prefix(at + 1);
    std::string_view host = url;
    std::string_view port;
    // Colons inside brackets belong to the IPv6 address, so the port is read only after ']':
    // "[::1]" gets port 80, while "[::1]:" gives an empty port that IsPort refuses.
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        if (close == std::string_view::npos || (close + 1 < url.size() && url[close + 1] != ':')) {
            why = "the IPv6 address has no closing bracket";
            return false;
        }
        host = url.substr(0, close + 1);
        port = close + 1 < url.size() ? url.substr(close + 2) : std::string_view("80");
    } else if (const auto colon = url.find(':'); colon != std::string_view::npos) {
        host = url.substr(0, colon);
        port = url.substr(colon + 1);
    } else {
        port = "80";
    }
    if (host.empty() || host == "[]") {
        why = "no host";
        return false;
    }
    if (!IsPort(port)) {
        why = "the port is not a number from 1 to 65535";
        return false;
    }
    text = scheme + std::string(host) + ":" + std::string(port);
    return true;
}

}  // namespace

std::optional<UserProxySettings> GetUserProxySettings(const EnvironmentLookup& lookup)
{
    std::optional<UserProxySettings> settings;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = lookup(name);
        if (!value || !*value)
            continue;
        // The result exists once any variable is set, so callers can tell unusable settings from
        // none.
        if (!settings)
            settings.emplace();
        std::string why;
        if (ProxyTextFromUrl(value, settings->proxy, why))
            return settings;
        settings->skipped.push_back(std::string(name) + ": " + why);
    }
    return settings;
}

std::optional<UserProxySettings> GetUserProxySettings()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    return GetUserProxySettings([](const char* name) { return std::getenv(name); });
}
