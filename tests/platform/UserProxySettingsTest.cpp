#include "platform/UserProxySettings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

std::optional<UserProxySettings> ProxyFrom(const std::map<std::string, std::string>& environment)
{
    return GetUserProxySettings([&](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

struct ProxyCase {
    std::map<std::string, std::string> environment;
    std::optional<std::string> expected;
    std::vector<std::string> skipped = {};
};

class UserProxyFromEnvironment : public testing::TestWithParam<ProxyCase> {};

TEST_P(UserProxyFromEnvironment, Reduces)
{
    const auto settings = ProxyFrom(GetParam().environment);
    ASSERT_EQ(settings.has_value(), GetParam().expected.has_value());
    if (settings) {
        EXPECT_EQ(settings->proxy, *GetParam().expected);
        EXPECT_EQ(settings->autoConfigUrl, "");
        EXPECT_EQ(settings->skipped, GetParam().skipped);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, UserProxyFromEnvironment,
    testing::Values(
        ProxyCase{{}, std::nullopt}, ProxyCase{{{"https_proxy", ""}}, std::nullopt},
        ProxyCase{{{"http_proxy", "http://proxy.example:3128"}}, "http://proxy.example:3128"},
        ProxyCase{{{"HTTP_PROXY", "proxy.example:8080"}}, "proxy.example:8080"},
        ProxyCase{{{"https_proxy", "http://a:1"}, {"http_proxy", "http://b:2"}}, "http://a:1"},
        ProxyCase{{{"HTTPS_PROXY", "http://a:1"}, {"http_proxy", "http://b:2"}}, "http://a:1"},
        ProxyCase{{{"all_proxy", "http://c:3"}}, "http://c:3"}, ProxyCase{{{"ALL_PROXY", "http://c:3"}}, "http://c:3"},
        ProxyCase{{{"http_proxy", "http://user:secret@proxy.example:3128/"}}, "http://proxy.example:3128"},
        ProxyCase{{{"http_proxy", "http://proxy.example"}}, "http://proxy.example:80"},
        ProxyCase{{{"http_proxy", "proxy.example/path"}}, "proxy.example:80"},
        ProxyCase{{{"HTTP_PROXY", "HTTP://Proxy.example:3128"}}, "http://Proxy.example:3128"},
        // IPv6 literals keep their brackets.
        ProxyCase{{{"http_proxy", "http://[::1]:3128"}}, "http://[::1]:3128"},
        ProxyCase{{{"http_proxy", "http://u:p@[fe80::1]/"}}, "http://[fe80::1]:80"},
        // Proxies the HTTP client cannot use are passed over, with the reason.
        ProxyCase{{{"all_proxy", "socks5://proxy.example:1080"}}, "", {"all_proxy: scheme socks5 is not supported"}},
        ProxyCase{{{"https_proxy", "socks5h://a:1"}, {"HTTP_PROXY", "http://b:2"}},
                  "http://b:2",
                  {"https_proxy: scheme socks5h is not supported"}},
        ProxyCase{{{"http_proxy", "http://proxy.example:99999"}, {"all_proxy", "http://:8080"}},
                  "",
                  {"http_proxy: the port is not a number from 1 to 65535", "all_proxy: no host"}},
        ProxyCase{
            {{"http_proxy", "http://proxy.example:"}}, "", {"http_proxy: the port is not a number from 1 to 65535"}},
        ProxyCase{{{"http_proxy", "http://[::1:3128"}}, "", {"http_proxy: the IPv6 address has no closing bracket"}}));

}  // namespace
