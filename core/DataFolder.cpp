#include "core/DataFolder.h"

#include "platform/MachineConfig.h"
#include "platform/ProgramInfo.h"
#include "platform/UserDataFolder.h"

#include <mutex>

namespace {

std::mutex g_dataFolderMutex;
std::filesystem::path g_cachedDataPath;

}  // namespace

std::filesystem::path ResolveDataFolder()
{
    std::lock_guard lock(g_dataFolderMutex);
    if (!g_cachedDataPath.empty())
        return g_cachedDataPath;
    g_cachedDataPath = ReadMachineConfigValue(machine_key::PathData);
    if (g_cachedDataPath.empty())
        return UserDataFolder();
    return g_cachedDataPath;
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
