/*
 * Reads the installation's channel credentials from the machine configuration once per process and
 * returns copies under a mutex; the bundle value is the trimmed content of the file the
 * configuration names, not the file name itself.
 */
#include "core/ChannelDefaults.h"

#include "platform/FileContent.h"
#include "platform/MachineConfig.h"

#include <mutex>
#include <optional>

namespace {

std::mutex g_channelMutex;
std::optional<ChannelDefaults> g_channelDefaults;

std::string ReadTrimmedFile(const std::string& path)
{
    if (path.empty())
        return {};
    const std::string text = ReadFileContent(path).value_or(std::string());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Trims spaces, tabs and line ends at both ends: "  ab\n" gives first 2 and last 3, so
    // substr(2, 2) is "ab".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

ChannelDefaults InstalledChannelDefaults()
{
    std::lock_guard lock(g_channelMutex);
    if (!g_channelDefaults) {
        const MachineConfig config = ReadMachineConfig();
        g_channelDefaults = ChannelDefaults{
            config.Value(machine_key::ChannelSignature),
            ReadTrimmedFile(config.Value(machine_key::ChannelP12File)),
            config.Value(machine_key::ChannelPassword),
        };
    }
    return *g_channelDefaults;
}

void ResetChannelDefaultsForTesting()
{
    std::lock_guard lock(g_channelMutex);
    g_channelDefaults.reset();
}
