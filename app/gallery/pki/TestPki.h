#pragma once
// A small PKI made at run time with OpenSSL, for tests and the gallery: keys, and certificates
// with the extensions and names a test asks for.

#include "platform/X509Certificate.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

EvpPkeyPtr GenerateTestRsaKey(int bits = 1024);

struct X509NameDeleter {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using X509NamePtr = std::unique_ptr<X509_NAME, X509NameDeleter>;

// "O=Kestrum Test, CN=<commonName>" with the common name in the given ASN.1 string type
// (V_ASN1_UTF8STRING, V_ASN1_PRINTABLESTRING, ...), its bytes as they stand.
X509NamePtr MakeTestName(const std::string& commonName, int stringType = V_ASN1_UTF8STRING);

enum class TestConstraints {
    None,
    CertificateAuthority,
    EndEntity
};

struct TestCertificateRequest {
    std::string commonName{};  // empty: the subject has no common name (an organisation only)
    std::string organisation = "Kestrum Test";
    const X509* issuer = nullptr;  // null: self-signed
    // Names taken as they stand; null: the subject from the two fields above, the issuer name
    // from the issuer's subject.
    const X509_NAME* subjectName = nullptr;
    const X509_NAME* issuerName = nullptr;
    EVP_PKEY* issuerKey = nullptr;
    EVP_PKEY* key = nullptr;
    long serial = 1;
    TestConstraints constraints = TestConstraints::None;
    std::string notBefore = "20250101000000Z";
    std::string notAfter = "20351231235959Z";
    // Further extensions as OpenSSL's configuration writes them, for example
    // {NID_key_usage, "critical,digitalSignature"}.
    std::vector<std::pair<int, std::string>> extensions{};
};

X509Ptr MakeTestCertificate(const TestCertificateRequest& request);

// The certificate text as the service delivers it: base64 of the DER, no line breaks. Made with
// OpenSSL's own encoder, independent of the program's base64 routines.
std::string TestCertificateText(const X509* certificate);

// Root -> intermediate -> end entity, plus a certificate without Basic Constraints and two
// certificates with the same issuer and serial number but different keys.
struct TestPki {
    TestPki();

    EvpPkeyPtr rootKey, intermediateKey, endEntityKey, plainKey, twinKeyA, twinKeyB;
    X509Ptr root;                // self-signed, CA
    X509Ptr intermediate;        // issued by root, CA
    X509Ptr endEntity;           // issued by intermediate, CA:FALSE
    X509Ptr noBasicConstraints;  // issued by intermediate, no Basic Constraints extension
    X509Ptr twinA, twinB;        // issued by intermediate, serial 77, different keys
};
