#pragma once
// A throw-away installation for tests and the gallery: a temporary folder with a machine
// configuration (fresh settings and language keys, relying-party channel defaults), a data
// folder with Logs/, an installation folder with both language files, and
// KESTRUM_MACHINE_CONFIG pointing at it for the object's lifetime. The program's per-process
// caches (data folder, language text, the installation's settings defaults) are reset on
// construction and destruction.
#include "core/TripleDes.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string ReadTestFile(const std::filesystem::path& path);

class TestInstallation {
public:
    struct Options {
        // UTF-8 "<key>=<text>" lines; by default the project's own language sources.
        std::optional<std::string> englishSource;
        std::optional<std::string> vietnameseSource;
        bool logsFolder = true;
        // Relying-party channel defaults; generated (once per process) when empty: a 344-char
        // base64 signature, a PKCS#12 bundle with an RSA key, an 8-digit password.
        std::string channelSignature;
        std::string channelP12Base64;
        std::string channelPassword;
    };

    TestInstallation();
    explicit TestInstallation(Options options);
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path MachineConfigFile() const { return m_root / "cloud-v2.0.conf"; }
    std::filesystem::path DataFolder() const { return m_root / "data"; }
    std::filesystem::path LogsFolder() const { return DataFolder() / "Logs"; }
    std::filesystem::path InstallFolder() const { return m_root / "install"; }
    std::filesystem::path MachineStoreFolder() const { return m_root / "machine-stores"; }
    std::filesystem::path SettingsFile() const { return DataFolder() / "KestrumManager.cfg"; }
    std::filesystem::path LangFile(int langId) const;

    const DesKeyPair& SettingsKeys() const { return m_settingsKeys; }
    const DesKeyPair& LangKeys() const { return m_langKeys; }
    std::string SettingsKeyText(int which) const;  // 1 or 2, as written in the configuration
    const std::string& ChannelSignature() const { return m_channelSignature; }
    const std::string& ChannelP12Base64() const { return m_channelP12; }
    const std::string& ChannelPassword() const { return m_channelPassword; }

    // Writes a language file from UTF-8 source lines, or from the exact deciphered content.
    void WriteLangSource(int langId, std::string_view utf8Source) const;
    void WriteLangContent(int langId, std::u16string_view content) const;

    // Writes the settings file from a JSON text with the installation's keys, and reads it back.
    void WriteSettingsJson(std::string_view utf8Json) const;
    std::optional<std::string> ReadSettingsJson() const;

    // Sets (or, with std::nullopt, removes) a machine configuration value and resets the caches.
    void SetMachineValue(const std::string& key, std::optional<std::string> value);

    // Everything logged so far into this installation's log files (Logs/ and the data folder).
    std::string LogText() const;
    // How often `text` has been logged so far.
    std::size_t LogCount(std::string_view text) const;

    // Resets the program's per-process caches.
    static void ResetProgramCaches();

private:
    void WriteMachineConfig() const;

    std::filesystem::path m_root;
    std::optional<std::string> m_previousEnv;
    DesKeyPair m_settingsKeys;
    DesKeyPair m_langKeys;
    std::string m_settingsKey1, m_settingsKey2, m_langKey2;
    std::string m_channelSignature, m_channelP12, m_channelPassword;
    std::map<std::string, std::string> m_extraValues;
    std::set<std::string> m_removedValues;
};
