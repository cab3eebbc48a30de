/*
 * Reads the machine configuration file into a sorted key-to-value map and answers lookups on it.
 * Parse splits the text into lines, trims them and keeps the key=value pairs; LoadFile feeds it a
 * file's content. ReadMachineConfig and ReadMachineConfigValue read and parse the file again on
 * every call, with nothing kept between calls.
 */
#include "platform/MachineConfig.h"

#include "platform/FileContent.h"

#include <cstdlib>

#ifndef KESTRUM_DEFAULT_MACHINE_CONFIG
#error "KESTRUM_DEFAULT_MACHINE_CONFIG must be defined by the build"
#endif

namespace {

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    // Here last is never below first, so the length is at least 1: "  a b " gives first 2, last 4
    // and substr(2, 3), which is "a b".
    return s.substr(first, last - first + 1);
}

}  // namespace

MachineConfig MachineConfig::Parse(std::string_view text)
{
    MachineConfig config;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line without a newline is taken whole and ends the loop; a text ending in a
        // newline also ends it, with no empty line read after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        // A line without '=' is dropped silently. Only the first '=' splits, so "k=a=b" stores
        // "a=b" under "k".
        if (eq == std::string_view::npos)
            continue;
        const auto key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        // Assignment lets a later line replace an earlier one for the same key. An empty value is
        // still stored, so Has is true while Value is empty.
        config.m_values[std::string(key)] = std::string(Trim(line.substr(eq + 1)));
    }
    return config;
}

std::optional<MachineConfig> MachineConfig::LoadFile(const std::filesystem::path& path)
{
    const auto content = ReadFileContent(path);
    if (!content)
        return std::nullopt;
    return Parse(*content);
}

std::string MachineConfig::Value(std::string_view key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::string{} : it->second;
}

bool MachineConfig::Has(std::string_view key) const
{
    return m_values.find(key) != m_values.end();
}

std::filesystem::path MachineConfigPath()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    if (const char* env = std::getenv("KESTRUM_MACHINE_CONFIG"); env && *env)
        return env;
    return KESTRUM_DEFAULT_MACHINE_CONFIG;
}

MachineConfig ReadMachineConfig()
{
    return MachineConfig::LoadFile(MachineConfigPath()).value_or(MachineConfig{});
}

std::string ReadMachineConfigValue(std::string_view key)
{
    return ReadMachineConfig().Value(key);
}
