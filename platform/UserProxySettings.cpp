#include "platform/UserProxySettings.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string ProxyTextFromUrl(std::string_view url)
{
    std::string scheme;
    if (const auto sep = url.find("://"); sep != std::string_view::npos) {
        scheme = std::string(url.substr(0, sep + 3));
        url.remove_prefix(sep + 3);
    }
    if (const auto end = url.find_first_of("/?#"); end != std::string_view::npos)
        url = url.substr(0, end);
    // Credentials are never handed to the connection, so they are not carried along.
    if (const auto at = url.rfind('@'); at != std::string_view::npos)
        url.remove_prefix(at + 1);
    std::string hostPort(url);
    const bool bracketed = !hostPort.empty() && hostPort.front() == '[';
    const auto close = bracketed ? hostPort.find(']') : std::string::npos;
    const auto colon = hostPort.find(':', bracketed && close != std::string::npos ? close : 0);
    if (!hostPort.empty() && colon == std::string::npos)
        hostPort += ":80";
    return scheme + hostPort;
}

}  // namespace

std::optional<UserProxySettings> GetUserProxySettings(const EnvironmentLookup& lookup)
{
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = lookup(name);
        if (!value || !*value)
            continue;
        UserProxySettings settings;
        settings.proxy = ProxyTextFromUrl(value);
        return settings;
    }
    return std::nullopt;
}

std::optional<UserProxySettings> GetUserProxySettings()
{
    return GetUserProxySettings([](const char* name) { return std::getenv(name); });
}

