/*
 * Builds the program's folder certificate stores under the resolved data folder, with the machine
 * store folder taken from the machine configuration. It installs two callbacks that only write log
 * lines. One is for a store folder that is more open than wanted, the other for an operation that
 * gave up on a held lock.
 */
#include "credentials/SystemCertificateStores.h"

#include "core/DataFolder.h"
#include "core/WriteLog.h"
#include "platform/FolderModes.h"
#include "platform/MachineConfig.h"

FolderCertificateStores SystemCertificateStores(StoreHolding holding, std::chrono::milliseconds lockWait)
{
    const std::filesystem::path dataFolder = ResolveDataFolder();
    // The data folder holds the user's stores: it should be the user's alone, as the program makes it.
    if (const auto looser = LooserMode(dataFolder, 0700))
        WriteLog("Data folder %s has mode %04o, more open than 0700: used as it is\n", dataFolder.c_str(),
                 static_cast<unsigned>(*looser));
    FolderCertificateStores stores(dataFolder / "CertificateStores",
                                   ReadMachineConfigValue(machine_key::MachineStoreFolder), holding, lockWait);
    stores.OnLooseFolder([](const std::filesystem::path& folder, mode_t found, mode_t wanted) {
        WriteLog("Store folder %s has mode %04o, more open than %04o: used as it is\n", folder.c_str(),
                 static_cast<unsigned>(found), static_cast<unsigned>(wanted));
    });
    stores.OnLockHeld([](const std::filesystem::path& folder, std::chrono::milliseconds waited) {
        WriteLog("Certificate store %s is locked by another program: the operation ended after %lld ms without "
                 "changing it; a later one tries again\n",
                 folder.c_str(), static_cast<long long>(waited.count()));
    });
    return stores;
}
