#include "credentials/SystemCertificateStores.h"

#include "core/DataFolder.h"
#include "platform/MachineConfig.h"

FolderCertificateStores SystemCertificateStores()
{
    return FolderCertificateStores(ResolveDataFolder() / "CertificateStores",
                                   ReadMachineConfigValue(machine_key::MachineStoreFolder));
}
