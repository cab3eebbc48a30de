/*
 * Turns the settings' proxy section into the HTTP client configuration for service calls. The
 * result uses no proxy, the proxy found by DetectUserProxy, or the stored host and port, and
 * always gets the shared timeout and a redirect limit of zero. Each branch logs what it chose.
 */
#include "service/HttpClientConfig.h"

#include <optional>
#include <string>

#include "core/WriteLog.h"
#include "service/DetectedProxy.h"
#include "service/JsonText.h"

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
        // Set only on the auto-detect path. It later decides whether the proxy comes from
        // DetectedProxy::Proxy, which gives nullopt when the address is unusable, or from ProxyAt
        // on the stored address.
        std::optional<DetectedProxy> detected;
        if (proxy.auto_detect) {
            WriteLog("auto detect proxy\n");
            detected = DetectUserProxy();
            if (const auto& system = detected->system) {
                for (const std::string& skipped : system->skipped)
                    WriteLog("Proxy variable not usable, ignored: %s\n", skipped.c_str());
                if (!system->autoConfigUrl.empty())
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszAutoConfigUrl) is: %s\n", system->autoConfigUrl.c_str());
                if (!system->proxy.empty())
                    WriteLog("AutoConfigURL (MyProxyConfig.lpszProxy) is: %s\n", system->proxy.c_str());
            }
            address = detected->host;
            port = detected->port;
        } else {
            WriteLog("manual setting proxy\n");
            // user and password are read only for the log line below; they never reach the config.
            address = WideToUtf8(proxy.proxy_host);
            port = proxy.proxy_port;
            user = WideToUtf8(proxy.proxy_userid);
            password = WideToUtf8(proxy.proxy_passwd);
        }
        // The password is only said to be there or not.
        WriteLog("Current proxy setting: IPAddr: %s, Port: %i, User: %s, Password: %s\n", address.c_str(), port,
                 user.c_str(), password.empty() ? "unset" : "set");
        const std::string url = "http://" + address + ":" + std::to_string(port);
        std::optional<web::web_proxy> chosen;
        if (detected)
            chosen = detected->Proxy();
        else if (!address.empty())
            chosen = ProxyAt(url);  // a stored address the library cannot parse throws to the caller
        // No proxy is set when detection found nothing usable or the stored host is empty, so the
        // client connects directly.
        if (!chosen) {
            WriteLog("Invalid IPAddr: %s. Do not use proxy\n", address.c_str());
        } else {
            WriteLog("url: %s\n", url.c_str());
            config.set_proxy(*chosen);
        }
    }
    // Applies whether or not a proxy was set.
    config.set_timeout(kServiceRequestTimeout);
    // A redirect would carry the Authorization values and the body to another address.
    config.set_max_redirects(0);
    return config;
}
