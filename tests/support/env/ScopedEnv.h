#pragma once
// The tests' one way to the process environment: a variable set (or, with std::nullopt, removed)
// for one scope and restored after it whatever happens in between, several of them, and a
// variable's value.
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

// NOLINTBEGIN(concurrency-mt-unsafe): a test changes the environment only between the steps of
// its own thread, while no thread it started runs, and a test's programs read it in main before
// they start any; the variables are how tests hand settings to the code and programs they run.
inline std::optional<std::string> EnvValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name), m_previous(EnvValue(name))
    {
        Put(value);
    }
    ~ScopedEnv() { Put(m_previous); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Put(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};
// NOLINTEND(concurrency-mt-unsafe)

// Changes of several variables for one scope, each undone afterwards, the last one first, so
// that every variable ends as it was before the first change.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        while (!m_changes.empty())
            m_changes.pop_back();
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets `name` (or, with std::nullopt, removes it) until the end of the scope.
    ScopedEnvironment& Set(const char* name, const std::optional<std::string>& value)
    {
        m_changes.emplace_back(name, value);
        return *this;
    }

private:
    std::deque<ScopedEnv> m_changes;
};
