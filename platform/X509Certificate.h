#pragma once
// Owning handles and small helpers around OpenSSL's X.509 objects, used wherever the program
// needs to look inside a certificate (the certificate stores, the installer, the list page).

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Parses one DER-encoded certificate. Null when the bytes are no certificate or carry bytes
// after it.
X509Ptr ParseCertificateDer(std::span<const std::uint8_t> der);

// The DER encoding of a certificate; empty when it cannot be encoded.
std::vector<std::uint8_t> CertificateDer(const X509* certificate);

// The SHA-1 digest of the DER bytes as 40 upper-case hexadecimal digits: the thumbprint
// under which a certificate is kept in a store folder.
std::string Sha1Thumbprint(std::span<const std::uint8_t> der);

// True when both names have the same encoding, byte for byte: names that differ only in letter
// case or in the string type of a value are different names.
bool SameEncodedName(const X509_NAME* a, const X509_NAME* b);

// True when both certificates have the same issuer name (byte for byte) and serial number,
// which is how a certificate is identified apart from its encoding.
bool SameIssuerAndSerial(const X509* a, const X509* b);

// True when `issuer` issued `certificate`: its subject is the certificate's issuer name (byte for
// byte) and its key verifies the certificate's signature.
bool IssuedBy(const X509* certificate, const X509* issuer);
