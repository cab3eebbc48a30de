#pragma once
// The remote-key provider that certificates are bound to, and the binding itself.

#include "platform/CertificateStore.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kRemoteKeyProviderName = "Quorrin-CA RSSP CSP v2.0";
inline constexpr std::uint32_t PROV_RSA_FULL = 1;
inline constexpr std::uint32_t AT_SIGNATURE = 2;

// The page of the system update the provider needs when the system refuses its signature.
inline constexpr std::string_view kProviderUpdateCatalogUrl =
    "https://www.catalog.update.microsoft.com/Search.aspx?q=KB4474419";

// The binding of a certificate whose key the provider holds under `containerName`.
KeyProvInfo RemoteKeyProviderBinding(std::u16string_view containerName);

// True once the provider probe has run in this process, whatever its outcome.
extern std::atomic<bool> g_cspProbeDone;

// Lets the next installation probe again, so that tests can run probes in one process.
void ResetProviderProbeForTesting();
