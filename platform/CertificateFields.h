#pragma once
// What the certificate viewer shows of one certificate: the fields a user checks before
// signing with it, by their usual English names, values as UTF-8 text.
#include <openssl/x509.h>

#include <string>
#include <vector>

struct CertificateField {
    std::string name;
    std::string value;

    bool operator==(const CertificateField&) const = default;
};

// In display order: Issued to, Issued by, Valid from, Valid to, Subject, Issuer, Serial number,
// Signature algorithm, Public key, Key usage, Enhanced key usage, Subject alternative name,
// Thumbprint (SHA-1), Thumbprint (SHA-256). Times are local, "YYYY-MM-DD hh:mm:ss". Extensions
// the certificate does not carry read "(none)". Empty for a null certificate.
std::vector<CertificateField> DescribeCertificate(const X509* certificate);

// A name one attribute after the other, the most specific first: "CN = ..., O = ..., C = VN".
std::string DistinguishedNameText(const X509_NAME* name);

// The name as the viewer calls a certificate: its common name, or the whole name without one.
std::string DisplayNameText(const X509_NAME* name);
