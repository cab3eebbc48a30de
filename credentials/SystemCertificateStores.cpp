#include "credentials/SystemCertificateStores.h"

#include "core/DataFolder.h"
#include "platform/MachineConfig.h"

FolderCertificateStores SystemCertificateStores(StoreHolding holding)
{
    return FolderCertificateStores(ResolveDataFolder() / "CertificateStores",
                                   ReadMachineConfigValue(machine_key::MachineStoreFolder), holding);
}
