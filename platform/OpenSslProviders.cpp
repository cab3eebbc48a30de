#include "platform/OpenSslProviders.h"

#include <openssl/provider.h>

namespace {

// The providers for the life of the process: unloaded at its exit, before OpenSSL's own
// clean-up, so that nothing they made is left behind.
class LoadedProviders {
public:
    LoadedProviders() : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")), default_(OSSL_PROVIDER_load(nullptr, "default"))
    {
    }
    ~LoadedProviders()
    {
        if (default_)
            OSSL_PROVIDER_unload(default_);
        if (legacy_)
            OSSL_PROVIDER_unload(legacy_);
    }
    LoadedProviders(const LoadedProviders&) = delete;
    LoadedProviders& operator=(const LoadedProviders&) = delete;

    bool DefaultLoaded() const { return default_ != nullptr; }

private:
    OSSL_PROVIDER* legacy_;
    OSSL_PROVIDER* default_;
};

}  // namespace

bool EnsureOpenSslProviders()
{
    // Built on first use, after OpenSSL has set up its own exit handler, so it is destroyed first.
    static const LoadedProviders providers;
    return providers.DefaultLoaded();
}
