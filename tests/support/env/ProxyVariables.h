#pragma once
// The proxy variables of the environment for one scope: every one removed but those given.
#include "tests/support/env/ScopedEnv.h"

#include <map>
#include <string>

class ProxyVariables {
public:
    explicit ProxyVariables(const std::map<std::string, std::string>& set = {})
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            m_variables.Set(name, std::nullopt);
        for (const auto& [name, value] : set)
            m_variables.Set(name.c_str(), value);
    }

private:
    ScopedEnvironment m_variables;
};
