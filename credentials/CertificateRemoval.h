#pragma once
// Taking certificates out of the "My" stores again, and the texts the credential list shows for
// a certificate.

#include "core/ConfigData.h"
#include "platform/CertificateStore.h"

#include <openssl/x509.h>

#include <string>

// Deletes from the current user's and then the local machine's "My" store every certificate
// with the issuer name and serial number of the given one (base64 of its DER).
void RemoveCertificateFromStores(const std::string& certificateText);
void RemoveCertificateFromStores(const std::string& certificateText, CertificateStores& stores);

// Deletes from the same two stores every certificate bound to the remote-key provider whose
// base64 DER is not the `derEncode` of a stored credential of `settings`.
void RemoveStaleCspCertificates(const ConfigData& settings);
void RemoveStaleCspCertificates(const ConfigData& settings, CertificateStores& stores);

// The first common name of the subject or issuer; empty for a null certificate, a name without
// a common name, or a failure.
std::u16string GetCertSubjectCommonName(const X509* certificate);
std::u16string GetCertIssuerCommonName(const X509* certificate);

// The end of the validity period as a date of the local time zone, "%B %d, %Y" in the C locale
// ("March 05, 2027"); empty for a null certificate. Throws std::invalid_argument when the time
// in the certificate cannot be read.
std::u16string GetCertExpiryText(const X509* certificate);
