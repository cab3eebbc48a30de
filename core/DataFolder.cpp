#include "core/DataFolder.h"

#include "core/WriteLog.h"
#include "platform/MachineConfig.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramStartCheck.h"
#include "platform/UserDataFolder.h"

#include <mutex>
#include <optional>
#include <string>

namespace {

std::mutex g_dataFolderMutex;
std::filesystem::path g_cachedDataPath;

}  // namespace

std::filesystem::path ResolveDataFolder()
{
    std::string refused;
    std::filesystem::path configured;
    std::filesystem::path folder;
    {
        std::lock_guard lock(g_dataFolderMutex);
        if (!g_cachedDataPath.empty())
            return g_cachedDataPath;
        configured = ReadMachineConfigValue(machine_key::PathData);
        if (configured.empty())
            return UserDataFolder();
        // Another user who can write to the folder, or to one on the way, could put a pipe in
        // the settings file's place or a link in the Logs folder's: such a folder is not used.
        if (const std::optional<std::string> why = FolderUseRefusal(configured)) {
            refused = *why;
            g_cachedDataPath = UserDataFolder();
        } else {
            g_cachedDataPath = configured;
        }
        folder = g_cachedDataPath;
    }
    // Logged once the choice is made: the logger asks for the data folder too.
    if (!refused.empty())
        WriteLog("The data folder %s is not used (%s): the user's own folder %s is\n", configured.c_str(),
                 refused.c_str(), folder.c_str());
    return folder;
}

std::filesystem::path FindDataFolder()
{
    const std::filesystem::path configured = ReadMachineConfigValue(machine_key::PathData);
    return configured.empty() || FolderUseRefusal(configured) ? UserDataFolderPath() : configured;
}

std::filesystem::path ResolveInstallFolder()
{
    std::filesystem::path folder = ReadMachineConfigValue(machine_key::Path);
    return folder.empty() ? DefaultInstallFolder() : folder;
}

void ResetDataFolderCacheForTesting()
{
    std::lock_guard lock(g_dataFolderMutex);
    g_cachedDataPath.clear();
}
