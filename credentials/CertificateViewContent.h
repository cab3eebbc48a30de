#pragma once
// What the certificate viewer shows for the certificate of a credential row: its fields, the
// key-provider binding of its copy in the current user's "My" store, and its certification path.
#include "platform/CertificateFields.h"
#include "platform/CertificateStore.h"
#include "platform/CertificationPath.h"

#include <openssl/x509.h>

#include <vector>

struct CertificateViewContent {
    std::vector<CertificateField> fields;
    std::vector<CertificationPathElement> path;  // from the top down to the certificate
};

CertificateViewContent MakeCertificateViewContent(const X509* certificate, CertificateStores& stores);
