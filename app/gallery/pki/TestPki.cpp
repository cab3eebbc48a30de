/*
 * Builds X.509 test material with OpenSSL: names, RSA keys, certificates from a
 * TestCertificateRequest, and the base64 text of a certificate's DER. Every checked OpenSSL call
 * goes through Require, so a failing step throws std::runtime_error naming that step.
 * MakeTestCertificate signs the certificate itself when no issuer is given; otherwise it takes the
 * issuer's subject as issuer name and signs with issuerKey. TestPki uses it for a root, an
 * intermediate signed by the root, and four certificates signed by the intermediate, two of which
 * share serial 77.
 */
#include "app/gallery/pki/TestPki.h"

#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

// Lets AddExtension free the extension it makes when its unique_ptr leaves scope.
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// The message is "test PKI: " followed by the failing step, such as "serial" or "signature".
void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

// The issuer goes into the context so that extensions referring to the issuer can be computed. The
// nodb setting means there is no configuration database for values to refer to. -1 appends the
// extension after those already present.
void AddExtension(X509* certificate, const X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, const_cast<X509*>(issuer), certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

}  // namespace

// The organisation is always "Kestrum Test". A -1 length means the length up to the first NUL, so
// the common name is cut at any embedded NUL byte.
X509NamePtr MakeTestName(const std::string& commonName, int stringType)
{
    X509NamePtr name(X509_NAME_new());
    Require(name != nullptr, "name");
    Require(X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("Kestrum Test"), -1, -1, 0)
                == 1,
            "organisation");
    // A type that is no MBSTRING_ constant is stored as it stands, bytes unchanged.
    Require(X509_NAME_add_entry_by_txt(name.get(), "CN", stringType,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0)
                == 1,
            "common name");
    return name;
}

EvpPkeyPtr GenerateTestRsaKey(int bits)
{
    EvpPkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    Require(key != nullptr, "key generation");
    return key;
}

X509Ptr MakeTestCertificate(const TestCertificateRequest& request)
{
    X509Ptr certificate(X509_new());
    // The value 2 encodes X.509 version 3, which the extensions added below need.
    Require(certificate && X509_set_version(certificate.get(), 2) == 1, "version");
    Require(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), request.serial) == 1, "serial");
    // A time string that ASN1_TIME_set_string_X509 cannot parse throws with "notBefore" or
    // "notAfter".
    Require(ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), request.notBefore.c_str()) == 1,
            "notBefore");
    Require(ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), request.notAfter.c_str()) == 1,
            "notAfter");

    // A given subject name replaces the built one entirely. Otherwise the organisation is always
    // added, and the common name only when it is not empty.
    if (request.subjectName) {
        Require(X509_set_subject_name(certificate.get(), request.subjectName) == 1, "subject");
    } else {
        X509_NAME* subject = X509_get_subject_name(certificate.get());
        Require(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(request.organisation.c_str()), -1, -1,
                                           0)
                    == 1,
                "organisation");
        if (!request.commonName.empty())
            Require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1,
                                               -1, 0)
                        == 1,
                    "common name");
    }
    // With no issuer, the certificate itself is the issuer, so the issuer name equals the subject
    // just set, and extensions see it as their own issuer.
    const X509* issuer = request.issuer ? request.issuer : certificate.get();
    Require(
        X509_set_issuer_name(certificate.get(), request.issuerName ? request.issuerName : X509_get_subject_name(issuer))
            == 1,
        "issuer");
    // The public key is always request.key, the subject's key; the signing key is chosen
    // separately below.
    Require(X509_set_pubkey(certificate.get(), request.key) == 1, "public key");

    // With neither constraint value, no basicConstraints extension is added; noBasicConstraints
    // below relies on this.
    if (request.constraints == TestConstraints::CertificateAuthority)
        AddExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    else if (request.constraints == TestConstraints::EndEntity)
        AddExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    // Extra extensions come after basicConstraints, in the order of request.extensions.
    for (const auto& [nid, value] : request.extensions)
        AddExtension(certificate.get(), issuer, nid, value.c_str());

    // Signing comes last, after every field and extension is set. Without issuerKey the
    // certificate is signed with its own key.
    EVP_PKEY* signer = request.issuerKey ? request.issuerKey : request.key;
    Require(X509_sign(certificate.get(), signer, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::string TestCertificateText(const X509* certificate)
{
    const std::vector<std::uint8_t> der = CertificateDer(certificate);
    // Four characters for each started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock
    // writes. Example: 1000 bytes give 4 * 334 + 1 = 1337; the resize then drops the NUL.
    std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der.data(), static_cast<int>(der.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Each of the six certificates gets its own freshly generated key.
TestPki::TestPki()
    : rootKey(GenerateTestRsaKey()), intermediateKey(GenerateTestRsaKey()), endEntityKey(GenerateTestRsaKey()),
      plainKey(GenerateTestRsaKey()), twinKeyA(GenerateTestRsaKey()), twinKeyB(GenerateTestRsaKey())
{
    // The root is self-signed because neither issuer nor issuerKey is set, and it is marked as a
    // CA.
    root = MakeTestCertificate({.commonName = "Kestrum Test Root",
                                .key = rootKey.get(),
                                .serial = 1,
                                .constraints = TestConstraints::CertificateAuthority});
    // A CA whose issuer name is the root's subject and whose signature is made with the root's
    // key.
    intermediate = MakeTestCertificate({.commonName = "Kestrum Test Issuing CA",
                                        .issuer = root.get(),
                                        .issuerKey = rootKey.get(),
                                        .key = intermediateKey.get(),
                                        .serial = 2,
                                        .constraints = TestConstraints::CertificateAuthority});
    endEntity = MakeTestCertificate({.commonName = "Nguyen Van A",
                                     .issuer = intermediate.get(),
                                     .issuerKey = intermediateKey.get(),
                                     .key = endEntityKey.get(),
                                     .serial = 10,
                                     .constraints = TestConstraints::EndEntity});
    // No constraints are given, so this certificate has no basicConstraints extension.
    noBasicConstraints = MakeTestCertificate({.commonName = "Plain Holder",
                                              .issuer = intermediate.get(),
                                              .issuerKey = intermediateKey.get(),
                                              .key = plainKey.get(),
                                              .serial = 11});
    // twinA and twinB share the issuer and serial 77 but differ in common name and key.
    twinA = MakeTestCertificate({.commonName = "Twin A",
                                 .issuer = intermediate.get(),
                                 .issuerKey = intermediateKey.get(),
                                 .key = twinKeyA.get(),
                                 .serial = 77,
                                 .constraints = TestConstraints::EndEntity});
    twinB = MakeTestCertificate({.commonName = "Twin B",
                                 .issuer = intermediate.get(),
                                 .issuerKey = intermediateKey.get(),
                                 .key = twinKeyB.get(),
                                 .serial = 77,
                                 .constraints = TestConstraints::EndEntity});
}
