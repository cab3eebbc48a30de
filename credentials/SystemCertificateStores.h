#pragma once
// The program's certificate stores: the current user's under the data folder, the local
// machine's under "MachineStoreFolder" of the machine configuration (out of reach when it
// names none). An operation that ends because another program holds a store's lock past
// `lockWait` is logged with the store's folder; the flows then go on as for any store that could
// not be opened or changed. On the GUI thread, pass kStoreLockWaitOnGuiThread.

#include "platform/FolderCertificateStore.h"

FolderCertificateStores SystemCertificateStores(StoreHolding holding = StoreHolding::PerOperation,
                                                std::chrono::milliseconds lockWait = kStoreLockWait);
