#include "platform/OpenSslProviders.h"

#include <openssl/provider.h>

namespace {

// The providers for the life of the process: unloaded at its exit, before OpenSSL's own
// clean-up, so that nothing they made is left behind.
class LoadedProviders {
public:
    LoadedProviders()
        : m_legacy(OSSL_PROVIDER_load(nullptr, "legacy")), m_default(OSSL_PROVIDER_load(nullptr, "default"))
    {}
    ~LoadedProviders()
    {
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
    }
    LoadedProviders(const LoadedProviders&) = delete;
    LoadedProviders& operator=(const LoadedProviders&) = delete;

    bool DefaultLoaded() const { return m_default != nullptr; }

private:
    OSSL_PROVIDER* m_legacy;
    OSSL_PROVIDER* m_default;
};

}  // namespace

bool EnsureOpenSslProviders()
{
    // Built on first use, after OpenSSL has set up its own exit handler, so it is destroyed first.
    static const LoadedProviders providers;
    return providers.DefaultLoaded();
}
