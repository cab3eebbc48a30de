#pragma once
// Installing a credential's certificates: the end-entity certificate into the "My" stores bound
// to the remote-key provider, the issuing certificates into "CA" or "ROOT".

#include "platform/CertificateStore.h"

#include <string>

// Adds the certificate (base64 of its DER) to the current user's "My" store, bound to the
// remote-key provider, then, where allowed, to the local machine's "My" store. `containerName`
// receives the key-container name as soon as the certificate decodes. True when the current
// user's store took the certificate. The first call of the process that gets that far probes
// the provider first; a failed probe keeps that one certificate out. Once the current user's
// store is open, every path ends by writing "Cleanup" on standard output.
bool InstallCredentialCertificate(const char* certificateText, std::u16string& containerName);
bool InstallCredentialCertificate(const char* certificateText, std::u16string& containerName,
                                  CertificateStores& stores);

// True when the certificate is a certification authority (Basic Constraints with the CA flag),
// which is then added to the current user's "ROOT" store (self-issued) or "CA" store unless a
// copy at least as new is there; whether the store took it does not change the result.
bool InstallCaCertificate(const std::string& certificateText);
bool InstallCaCertificate(const std::string& certificateText, CertificateStores& stores);
