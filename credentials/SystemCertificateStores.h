#pragma once
// The program's certificate stores: the current user's under the data folder, the local
// machine's under "MachineStoreFolder" of the machine configuration (out of reach when it
// names none).

#include "platform/FolderCertificateStore.h"

FolderCertificateStores SystemCertificateStores(StoreHolding holding = StoreHolding::PerOperation);
