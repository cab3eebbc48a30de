#include "platform/UserProxySettings.h"

#include <gtest/gtest.h>

#include <map>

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
};

class UserProxyFromEnvironment : public testing::TestWithParam<ProxyCase> {};

TEST_P(UserProxyFromEnvironment, Reduces)
{
    const auto settings = ProxyFrom(GetParam().environment);
    ASSERT_EQ(settings.has_value(), GetParam().expected.has_value());
    if (settings) {
        EXPECT_EQ(settings->proxy, *GetParam().expected);
        EXPECT_EQ(settings->autoConfigUrl, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, UserProxyFromEnvironment,
    testing::Values(ProxyCase{{}, std::nullopt},
                    ProxyCase{{{"https_proxy", ""}}, std::nullopt},
                    ProxyCase{{{"http_proxy", "http://proxy.example:3128"}}, "http://proxy.example:3128"},
                    ProxyCase{{{"HTTP_PROXY", "proxy.example:8080"}}, "proxy.example:8080"},
                    ProxyCase{{{"https_proxy", "http://a:1"}, {"http_proxy", "http://b:2"}}, "http://a:1"},
                    ProxyCase{{{"HTTPS_PROXY", "http://a:1"}, {"http_proxy", "http://b:2"}}, "http://a:1"},
                    ProxyCase{{{"all_proxy", "http://c:3"}}, "http://c:3"},
                    ProxyCase{{{"ALL_PROXY", "http://c:3"}}, "http://c:3"},
                    ProxyCase{{{"http_proxy", "http://user:secret@proxy.example:3128/"}}, "http://proxy.example:3128"},
                    ProxyCase{{{"http_proxy", "http://proxy.example"}}, "http://proxy.example:80"},
                    ProxyCase{{{"http_proxy", "proxy.example/path"}}, "proxy.example:80"}));

}  // namespace
