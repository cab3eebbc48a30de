#include "platform/OpenSslProviders.h"

#include <openssl/provider.h>

#include <mutex>


bool EnsureOpenSslProviders()
{
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Loaded for the life of the process: the provider handles are intentionally kept.
        OSSL_PROVIDER_load(nullptr, "legacy");
        loaded = OSSL_PROVIDER_load(nullptr, "default") != nullptr;
    });
    return loaded;
}

