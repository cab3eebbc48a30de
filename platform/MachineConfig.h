#pragma once
// The machine configuration: the installation-wide settings that locate the data and
// installation folders and carry the installation's keys. It takes the place of a machine-wide
// registry key: a text file of `key=value` lines at a path fixed at build time, which the
// environment variable KESTRUM_MACHINE_CONFIG overrides.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Names of the values the program reads.
namespace machine_key {
inline constexpr std::string_view PathData = "PathData";
inline constexpr std::string_view Path = "Path";
inline constexpr std::string_view SettingsKey1 = "SettingsKey1";
inline constexpr std::string_view SettingsKey2 = "SettingsKey2";
inline constexpr std::string_view LangKey1 = "LangKey1";
inline constexpr std::string_view LangKey2 = "LangKey2";
inline constexpr std::string_view ChannelSignature = "ChannelSignature";
inline constexpr std::string_view ChannelP12File = "ChannelP12File";
inline constexpr std::string_view ChannelPassword = "ChannelPassword";
inline constexpr std::string_view MachineStoreFolder = "MachineStoreFolder";
inline constexpr std::string_view ProviderLibrary = "ProviderLibrary";
inline constexpr std::string_view UpdateUrl = "UpdateUrl";
inline constexpr std::string_view ServiceUrl = "ServiceUrl";
}  // namespace machine_key

class MachineConfig {
public:
    // Parses `key=value` lines. Blank lines and lines starting with '#' are skipped; spaces
    // around keys and values are trimmed; a later line for the same key wins.
    static MachineConfig Parse(std::string_view text);
    // Reads and parses a file; std::nullopt when it cannot be read.
    static std::optional<MachineConfig> LoadFile(const std::filesystem::path& path);

    // The value of a key, or the empty text when the key is absent.
    std::string Value(std::string_view key) const;
    bool Has(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& Values() const { return m_values; }

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

// Where the machine configuration is read from: $KESTRUM_MACHINE_CONFIG when set and not
// empty, the path compiled in otherwise.
std::filesystem::path MachineConfigPath();

// Reads the machine configuration afresh (it is small); an empty configuration when the file
// is missing or unreadable, so that every value reads as absent.
MachineConfig ReadMachineConfig();

// One value of the machine configuration read afresh; the empty text when absent. This is the
// stand-in of reading one string value of the program's registry key.
std::string ReadMachineConfigValue(std::string_view key);
