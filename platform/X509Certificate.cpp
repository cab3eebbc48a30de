/*
 * Wraps the OpenSSL calls the program uses on certificates: strict DER parsing into an owning
 * handle, re-encoding, SHA-1 thumbprints, and byte-exact comparisons of names, issuer-and-serial
 * identity and issuer links. Each function turns a null pointer or an OpenSSL failure into an
 * empty or false result instead of reporting an error.
 */
#include "platform/X509Certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>

X509Ptr ParseCertificateDer(std::span<const std::uint8_t> der)
{
    if (der.empty())
        return nullptr;
    // d2i_X509 advances p past the bytes it consumed, so after the call p marks where the
    // certificate ended.
    const unsigned char* p = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // A parse that stops short of the end means bytes follow the certificate, so the whole input
    // is refused; for example, 900 bytes consumed out of 1000 gives null.
    if (!certificate || p != der.data() + der.size())
        return nullptr;
    return certificate;
}

std::vector<std::uint8_t> CertificateDer(const X509* certificate)
{
    if (!certificate)
        return {};
    // This first call has no output buffer and only measures the encoding.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* p = der.data();
    // The second call writes into the vector; a length different from the measured one counts as
    // failure.
    if (i2d_X509(certificate, &p) != length)
        return {};
    return der;
}

std::string Sha1Thumbprint(std::span<const std::uint8_t> der)
{
    // EVP_MAX_MD_SIZE fits any digest; SHA-1 fills 20 bytes of it, which gives 40 characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1)
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(std::size_t{digestLength} * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // The high nibble comes first, so byte 0x3C becomes "3C".
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

bool SameEncodedName(const X509_NAME* a, const X509_NAME* b)
{
    const unsigned char* derA = nullptr;
    const unsigned char* derB = nullptr;
    std::size_t lengthA = 0;
    std::size_t lengthB = 0;
    // X509_NAME_get0_der lends the name's stored encoding, so nothing is freed here.
    if (!a || !b || X509_NAME_get0_der(a, &derA, &lengthA) != 1 || X509_NAME_get0_der(b, &derB, &lengthB) != 1)
        return false;
    // The four-iterator std::equal also requires equal lengths, so a name that is a prefix of the
    // other never matches.
    return std::equal(derA, derA + lengthA, derB, derB + lengthB);
}

bool SameIssuerAndSerial(const X509* a, const X509* b)
{
    if (!a || !b)
        return false;
    return SameEncodedName(X509_get_issuer_name(a), X509_get_issuer_name(b))
           && ASN1_INTEGER_cmp(X509_get0_serialNumber(a), X509_get0_serialNumber(b)) == 0;
}

bool IssuedBy(const X509* certificate, const X509* issuer)
{
    // The cheap name comparison runs first, so a signature is checked only against a certificate
    // whose subject matches.
    if (!certificate || !issuer || !SameEncodedName(X509_get_subject_name(issuer), X509_get_issuer_name(certificate)))
        return false;
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    const bool verified = key && X509_verify(const_cast<X509*>(certificate), key) == 1;
    ERR_clear_error();  // a key that does not verify leaves its reason behind
    return verified;
}
