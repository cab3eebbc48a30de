/*
 * Builds the viewer content from the certificate's described fields, its key-provider binding
 * found by SHA-1 thumbprint in the current user's "My" store, and its certification path. A null
 * certificate gives empty content.
 */
#include "credentials/CertificateViewContent.h"

#include "platform/X509Certificate.h"

CertificateViewContent MakeCertificateViewContent(const X509* certificate, CertificateStores& stores)
{
    CertificateViewContent content;
    if (!certificate)
        return content;
    content.fields = DescribeCertificate(certificate);

    // Which provider holds the private key, as the installation bound it.
    std::optional<KeyProvInfo> binding;
    std::error_code error;
    // A store that fails to open or lacks the certificate yields "(none)" and no container row.
    if (auto store = stores.Open(StoreLocation::CurrentUser, "My", error))
        if (auto stored = store->Find(Sha1Thumbprint(CertificateDer(certificate))))
            binding = stored->keyProvInfo;
    content.fields.push_back({"Key provider", binding ? binding->providerName : "(none)"});
    if (binding)
        content.fields.push_back({"Key container", binding->containerName});

    content.path = BuildCertificationPath(certificate, stores);
    return content;
}
