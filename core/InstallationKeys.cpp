/*
 * Builds a triple-DES key pair from two named machine-configuration values. It reads the
 * configuration afresh on each call and logs the configuration's path when the pair is unusable.
 */
#include "core/InstallationKeys.h"

#include "core/WriteLog.h"
#include "platform/MachineConfig.h"

std::optional<DesKeyPair> InstallationKeyPair(std::string_view key1Name, std::string_view key2Name, const char* what)
{
    const MachineConfig config = ReadMachineConfig();
    auto keys = DesKeyPair::FromText(config.Value(key1Name), config.Value(key2Name));
    if (!keys)
        WriteLog("The machine configuration %s has no valid %s key pair\n", MachineConfigPath().c_str(), what);
    return keys;
}
