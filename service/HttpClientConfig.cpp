#include "service/HttpClientConfig.h"

#include <cctype>
#include <string>

#include "core/WriteLog.h"
#include "platform/UserProxySettings.h"
#include "service/JsonText.h"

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

// The proxy address as the HTTP library connects to it: its resolver takes an IPv6 literal
// without the brackets that the address text needs.
web::uri ProxyForTheLibrary(const web::uri& address)
{
    const std::string& host = address.host();
    if (host.size() < 2 || host.front() != '[' || host.back() != ']')
        return address;
    return web::uri_builder(address).set_host(host.substr(1, host.size() - 2)).to_uri();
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

web::http::client::http_client_config MakeHttpClientConfig(const ConfigData& settings)
{
    web::http::client::http_client_config config;
    const ProxyConfig& proxy = settings.proxy;

    if (!proxy.enabled) {
        WriteLog("Do not connect through proxy\n");
    } else {
        WriteLog("connect through proxy\n");
        std::string address;
        int port = 0;
        std::string user;
        std::string password;
        if (proxy.auto_detect) {
            WriteLog("auto detect proxy\n");
            std::string host;
            std::string portText = "0";
            if (const auto system = GetUserProxySettings()) {
                for (const std::string& skipped : system->skipped)
                    WriteLog("Proxy variable not usable, ignored: %s\n", skipped.c_str());
                if (!system->autoConfigUrl.empty())
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszAutoConfigUrl) is: %s\n", system->autoConfigUrl.c_str());
                if (!system->proxy.empty()) {
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszProxy) is: %s\n", system->proxy.c_str());
                    std::string text = system->proxy;
                    RemoveAll(text, "http://");
                    RemoveAll(text, "https://");
                    SplitHostPort(text, host, portText);
                }
            }
            address = host;
            port = LeadingNumber(portText);
        } else {
            WriteLog("manual setting proxy\n");
            address = WideToUtf8(proxy.proxy_host);
            port = proxy.proxy_port;
            user = WideToUtf8(proxy.proxy_userid);
            password = WideToUtf8(proxy.proxy_passwd);
        }
        // The password is only said to be there or not.
        WriteLog("Current proxy setting: IPAddr: %s, Port: %i, User: %s, Password: %s\n", address.c_str(), port,
                 user.c_str(), password.empty() ? "unset" : "set");
        // A detected address the library cannot parse is passed over like a missing one; a
        // stored one makes the library throw to the caller.
        const std::string url = "http://" + address + ":" + std::to_string(port);
        if (address.empty() || (proxy.auto_detect && !web::uri::validate(url))) {
            WriteLog("Invalid IPAddr: %s. Do not use proxy\n", address.c_str());
        } else {
            WriteLog("url: %s\n", url.c_str());
            config.set_proxy(web::web_proxy(ProxyForTheLibrary(web::uri(url))));
        }
    }
    config.set_timeout(kServiceRequestTimeout);
    // A redirect would carry the Authorization values and the body to another address.
    config.set_max_redirects(0);
    return config;
}
