#pragma once
// The certification path of a certificate as far as the certificate stores hold it: each
// issuer is looked for among the current user's "CA" and "ROOT" certificates by its name
// (byte for byte), and only one whose key verifies the signature counts.
#include "platform/CertificateStore.h"

#include <openssl/x509.h>

#include <string>
#include <vector>

struct CertificationPathElement {
    std::string name;   // the certificate's display name (for an issuer not found: the name it was looked for by)
    bool found = true;  // false: an issuer the stores do not hold; the path cannot go above it

    bool operator==(const CertificationPathElement&) const = default;
};

// From the top (a self-issued certificate, or the first issuer not found) down to the
// certificate itself. Empty for a null certificate.
std::vector<CertificationPathElement> BuildCertificationPath(const X509* certificate, CertificateStores& stores);
