/*
 * Tests MakeHttpClientConfig, which turns the proxy settings into an HTTP client configuration
 * and, when auto-detect is on, also reads the proxy environment variables. It logs a line for each
 * decision. The parameterised table sets environment variables for one case, builds the
 * configuration, and checks the timeout, the proxy address and the exact sequence of log lines.
 * The remaining tests cover proxy credentials, an address the library refuses, and certificate
 * validation.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/ConfigData.h"
#include "service/HttpClientConfig.h"
#include "tests/support/env/ProxyVariables.h"
#include "tests/support/service/LogTail.h"

namespace {

// One row: the settings, the environment to set, and what the configuration and the log must show.
struct ProxyCase {
    // Also names the generated test instance, so it must remain a valid test name.
    const char* name;
    bool enabled;
    bool autoDetect;
    // Maps each variable name to its value and is handed to ProxyVariables at the start of the
    // case.
    std::map<std::string, std::string> environment;
    std::u16string host;
    int port;
    std::optional<std::string> expectedHost;  // nullopt: no proxy
    int expectedPort;
    // Lines expected in this order, each ending in CRLF, and no others.
    std::vector<std::string> expectedLog;
};

class ProxyTable : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyTable, ConfigurationAndLog)
{
    const ProxyCase& c = GetParam();
    // The row's variables are applied before the configuration is built, so auto-detect can read
    // them.
    const ProxyVariables environment(c.environment);
    ConfigData settings;
    settings.proxy.enabled = c.enabled;
    settings.proxy.auto_detect = c.autoDetect;
    settings.proxy.proxy_host = c.host;
    settings.proxy.proxy_port = c.port;
    const LogTail log;

    const auto config = MakeHttpClientConfig(settings);

    // Every row expects the same 360-second timeout, whatever the proxy state.
    EXPECT_EQ(config.timeout<std::chrono::seconds>(), std::chrono::seconds(360));
    if (c.expectedHost) {
        ASSERT_TRUE(config.proxy().is_specified());
        // Even when the variable held no scheme, the proxy URL gets http.
        EXPECT_EQ(config.proxy().address().scheme(), "http");
        EXPECT_EQ(config.proxy().address().host(), *c.expectedHost);
        // For the IPv6 row the expected host has no brackets, although the log shows them.
        EXPECT_EQ(config.proxy().address().port(), c.expectedPort);
    } else {
        EXPECT_FALSE(config.proxy().is_specified());
    }
    const std::string text = log.Text();
    std::size_t at = 0;
    for (const std::string& line : c.expectedLog) {
        // Each line is searched for from the end of the previous match, so their order is checked
        // as well as their presence.
        const auto found = text.find(line + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << text;
        at = found + line.size();
    }
    // Counting CRLF pairs rules out any log lines beyond those listed.
    EXPECT_EQ(log.Count("\r\n"), c.expectedLog.size()) << text;
}

// With the proxy disabled the environment is ignored and one line is logged. With auto-detect,
// host and port come from the environment: a missing scheme or a trailing slash is accepted,
// socks5 is refused with its own line, IPv6 brackets stay in the logged text, an address with a
// blank is logged and then dropped, and the manual host in the settings is not used. In manual
// mode the environment is ignored, and an empty host means no proxy. The password shows only as
// set or unset.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProxyTable,
    testing::Values(ProxyCase{"Disabled",
                              false,
                              true,
                              {{"http_proxy", "http://ignored:1"}},
                              u"",
                              80,
                              std::nullopt,
                              0,
                              {"Do not connect through proxy"}},
                    ProxyCase{"AutoHostPort",
                              true,
                              true,
                              {{"http_proxy", "proxy.example:3128"}},
                              u"",
                              80,
                              "proxy.example",
                              3128,
                              {"connect through proxy", "auto detect proxy",
                               "AutoConfigURL (MyProxyConfig.lpszProxy) is: proxy.example:3128",
                               "Current proxy setting: IPAddr: proxy.example, Port: 3128, User: , Password: unset",
                               "url: http://proxy.example:3128"}},
                    ProxyCase{"AutoWithScheme",
                              true,
                              true,
                              {{"https_proxy", "http://proxy.example:3128/"}},
                              u"",
                              80,
                              "proxy.example",
                              3128,
                              {"connect through proxy", "auto detect proxy",
                               "AutoConfigURL (MyProxyConfig.lpszProxy) is: http://proxy.example:3128",
                               "Current proxy setting: IPAddr: proxy.example, Port: 3128, User: , Password: unset",
                               "url: http://proxy.example:3128"}},
                    ProxyCase{"AutoSocksIsIgnored",
                              true,
                              true,
                              {{"all_proxy", "socks5://proxy.example:1080"}},
                              u"",
                              80,
                              std::nullopt,
                              0,
                              {"connect through proxy", "auto detect proxy",
                               "Proxy variable not usable, ignored: all_proxy: scheme socks5 is not supported",
                               "Current proxy setting: IPAddr: , Port: 0, User: , Password: unset",
                               "Invalid IPAddr: . Do not use proxy"}},
                    ProxyCase{"AutoIpv6KeepsBrackets",
                              true,
                              true,
                              {{"http_proxy", "http://[::1]:3128"}},
                              u"",
                              80,
                              "::1",
                              3128,
                              {"connect through proxy", "auto detect proxy",
                               "AutoConfigURL (MyProxyConfig.lpszProxy) is: http://[::1]:3128",
                               "Current proxy setting: IPAddr: [::1], Port: 3128, User: , Password: unset",
                               "url: http://[::1]:3128"}},
                    ProxyCase{"AutoUnparsableIsIgnored",
                              true,
                              true,
                              {{"http_proxy", "http://bad host:3128"}},
                              u"",
                              80,
                              std::nullopt,
                              0,
                              {"connect through proxy", "auto detect proxy",
                               "AutoConfigURL (MyProxyConfig.lpszProxy) is: http://bad host:3128",
                               "Current proxy setting: IPAddr: bad host, Port: 3128, User: , Password: unset",
                               "Invalid IPAddr: bad host. Do not use proxy"}},
                    ProxyCase{"AutoWithoutUserProxy",
                              true,
                              true,
                              {},
                              u"manual.example",
                              8080,
                              std::nullopt,
                              0,
                              {"connect through proxy", "auto detect proxy",
                               "Current proxy setting: IPAddr: , Port: 0, User: , Password: unset",
                               "Invalid IPAddr: . Do not use proxy"}},
                    ProxyCase{"ManualEmptyHost",
                              true,
                              false,
                              {{"http_proxy", "http://ignored:1"}},
                              u"",
                              3128,
                              std::nullopt,
                              0,
                              {"connect through proxy", "manual setting proxy",
                               "Current proxy setting: IPAddr: , Port: 3128, User: , Password: unset",
                               "Invalid IPAddr: . Do not use proxy"}},
                    ProxyCase{"Manual",
                              true,
                              false,
                              {{"http_proxy", "http://ignored:1"}},
                              u"10.1.2.3",
                              8080,
                              "10.1.2.3",
                              8080,
                              {"connect through proxy", "manual setting proxy",
                               "Current proxy setting: IPAddr: 10.1.2.3, Port: 8080, User: , Password: unset",
                               "url: http://10.1.2.3:8080"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyConfiguration, ManualCredentialsAreLoggedWithoutThePasswordAndNotUsed)
{
    // Auto-detect is off in this test, so the environment plays no part.
    const ProxyVariables environment;
    ConfigData settings;
    settings.proxy.auto_detect = false;
    settings.proxy.proxy_host = u"proxy.example";
    settings.proxy.proxy_port = 3128;
    settings.proxy.proxy_userid = u"bob";
    settings.proxy.proxy_passwd = u"s3cr3t-value";
    const LogTail log;
    const auto config = MakeHttpClientConfig(settings);
    EXPECT_TRUE(log.Contains("User: bob, Password: set\r\n")) << log.Text();
    EXPECT_FALSE(log.Contains("s3cr3t-value"));
    // Neither the proxy nor the client receives credentials from these settings.
    EXPECT_FALSE(config.proxy().credentials().is_set());
    EXPECT_FALSE(config.credentials().is_set());
}

TEST(ProxyConfiguration, AddressTheLibraryCannotParseThrows)
{
    const ProxyVariables environment;
    ConfigData settings;
    settings.proxy.auto_detect = false;
    settings.proxy.proxy_host = u"bad host name";
    // In manual mode a host containing blanks makes MakeHttpClientConfig throw, whereas in
    // auto-detect mode such an address is logged and dropped.
    EXPECT_THROW(MakeHttpClientConfig(settings), std::exception);
}

TEST(ProxyConfiguration, ServerCertificatesAreValidated)
{
    ConfigData settings;
    settings.proxy.enabled = false;
    // Server certificate validation stays on, checked here with the proxy off.
    EXPECT_TRUE(MakeHttpClientConfig(settings).validate_certificates());
}

}  // namespace
