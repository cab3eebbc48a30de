/*
 * Reads the installation's defaults from the machine configuration once, under a mutex, and hands
 * out copies of that first reading until the test reset clears it; the bundle value is the trimmed
 * content of the file the configuration names.
 */
#include "core/InstalledDefaults.h"

#include "platform/FileContent.h"
#include "platform/MachineConfig.h"

#include <mutex>
#include <optional>

namespace {

std::mutex g_defaultsMutex;
std::optional<InstalledDefaults> g_installedDefaults;

std::string ReadTrimmedFile(const std::string& path)
{
    if (path.empty())
        return {};
    // An unreadable file counts as empty, so a missing bundle yields "" rather than an error.
    const std::string text = ReadFileContent(path).value_or(std::string());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Example: "  abc d\n" keeps "abc d"; whitespace inside the text stays.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

InstalledDefaults ReadInstalledDefaults()
{
    std::lock_guard lock(g_defaultsMutex);
    if (!g_installedDefaults) {
        const MachineConfig config = ReadMachineConfig();
        g_installedDefaults = InstalledDefaults{
            config.Value(machine_key::ServiceUrl),
            config.Value(machine_key::ChannelSignature),
            ReadTrimmedFile(config.Value(machine_key::ChannelP12File)),
            config.Value(machine_key::ChannelPassword),
        };
    }
    return *g_installedDefaults;
}

void ResetInstalledDefaultsForTesting()
{
    std::lock_guard lock(g_defaultsMutex);
    g_installedDefaults.reset();
}
