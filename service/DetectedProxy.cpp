#include "service/DetectedProxy.h"

#include <cctype>

namespace {

void RemoveAll(std::string& text, const std::string& what)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what))
        text.erase(at, what.size());
}

// Splits a proxy text at the first ":" into host and port text; an IPv6 literal in brackets
// is the host as a whole. Without a ":" after the host, the host is empty.
void SplitHostPort(const std::string& text, std::string& host, std::string& portText)
{
    std::size_t colon = text.find(':');
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        colon = close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':' ? close + 1
                                                                                                : std::string::npos;
    }
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
}

int LeadingNumber(const std::string& text)
{
    long long number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        number = number * 10 + (c - '0');
        if (number > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(number);
}

}  // namespace

std::string DetectedProxy::Url() const
{
    return "http://" + host + ":" + std::to_string(port);
}

std::optional<web::web_proxy> DetectedProxy::Proxy() const
{
    // A detected address the library cannot parse is passed over like a missing one.
    if (host.empty() || !web::uri::validate(Url()))
        return std::nullopt;
    return ProxyAt(Url());
}

DetectedProxy DetectUserProxy()
{
    DetectedProxy detected;
    std::string portText = "0";
    detected.system = GetUserProxySettings();
    if (detected.system && !detected.system->proxy.empty()) {
        std::string text = detected.system->proxy;
        RemoveAll(text, "http://");
        RemoveAll(text, "https://");
        SplitHostPort(text, detected.host, portText);
    }
    detected.port = LeadingNumber(portText);
    return detected;
}

web::web_proxy ProxyAt(const std::string& url)
{
    const web::uri address(url);
    // The library's resolver takes an IPv6 literal without the brackets that the address text needs.
    const std::string& host = address.host();
    if (host.size() < 2 || host.front() != '[' || host.back() != ']')
        return web::web_proxy(address);
    return web::web_proxy(web::uri_builder(address).set_host(host.substr(1, host.size() - 2)).to_uri());
}
