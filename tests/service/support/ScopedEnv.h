/*
 * Sets or removes one environment variable for a scope. When the object goes, it puts back the
 * earlier value, or removes the variable again if there was none. Copying is deleted so that the
 * restore happens only once. The name pointer is kept, so it must outlive the object.
 */
#pragma once
// An environment variable set (or, with std::nullopt, removed) for one scope.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_previous = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};
