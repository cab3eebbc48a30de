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

web::http::client::http_client_config MakeHttpClientConfig(ConfigData settings)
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
                if (!system->autoConfigUrl.empty())
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszAutoConfigUrl) is: %s\n", system->autoConfigUrl.c_str());
                if (!system->proxy.empty()) {
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszProxy) is: %s\n", system->proxy.c_str());
                    std::string text = system->proxy;
                    RemoveAll(text, "http://");
                    RemoveAll(text, "https://");
                    if (const auto colon = text.find(':'); colon != std::string::npos) {
                        host = text.substr(0, colon);
                        portText = text.substr(colon + 1);
                    }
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
        if (address.empty()) {
            WriteLog("Invalid IPAddr: %s. Do not use proxy\n", address.c_str());
        } else {
            const std::string url = "http://" + address + ":" + std::to_string(port);
            WriteLog("url: %s\n", url.c_str());
            config.set_proxy(web::web_proxy(web::uri(url)));
        }
    }
    config.set_timeout(kServiceRequestTimeout);
    return config;
}
