/*
 * Builds the certificate binding to the remote-key provider and holds the per-process flag of its
 * probe.
 */
#include "credentials/RemoteKeyProvider.h"

#include "core/TextConversion.h"

std::atomic<bool> g_cspProbeDone = false;

KeyProvInfo RemoteKeyProviderBinding(std::u16string_view containerName)
{
    return {WideToUtf8(containerName), std::string(kRemoteKeyProviderName), PROV_RSA_FULL, 0, AT_SIGNATURE};
}

void ResetProviderProbeForTesting()
{
    g_cspProbeDone = false;
}
