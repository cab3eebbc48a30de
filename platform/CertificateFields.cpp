/*
 * Turns an X509 certificate into the named text fields the viewer lists, and each value is built
 * by one helper from OpenSSL accessors. Decoded extensions and OpenSSL-allocated text are owned by
 * unique_ptrs with the matching free function. A helper that cannot read its part returns an empty
 * string, while a missing extension reads kNone, so a failure and an absence look different.
 */
#include "platform/CertificateFields.h"

#include "platform/X509Certificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Text of an extension field the certificate does not carry.
constexpr const char* kNone = "(none)";

struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};

std::string Utf8(const ASN1_STRING* value)
{
    unsigned char* text = nullptr;
    // ASN1_STRING_to_UTF8 allocates the text and returns its length, which is negative on failure;
    // a null value counts as a failure and yields an empty string.
    const int length = value ? ASN1_STRING_to_UTF8(&text, value) : -1;
    if (length < 0)
        return {};
    std::unique_ptr<unsigned char, OpenSslFree> owned(text);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::string Dotted(const ASN1_OBJECT* object)
{
    char dotted[128];
    // With the last argument 1, OpenSSL writes the numeric form and returns the length the whole
    // text needs, which can exceed the buffer; the clamp keeps the result to the 127 characters
    // actually written.
    const int length = OBJ_obj2txt(dotted, sizeof dotted, object, 1);
    return length > 0 ? std::string(dotted, std::min<std::size_t>(length, sizeof dotted - 1)) : std::string();
}

// The object's name as OpenSSL knows it, or its dotted form.
std::string ObjectName(const ASN1_OBJECT* object, bool longName)
{
    // An unknown object, or a known one without a name, falls back to the dotted form.
    const int nid = OBJ_obj2nid(object);
    const char* name = nid == NID_undef ? nullptr : longName ? OBJ_nid2ln(nid) : OBJ_nid2sn(nid);
    return name ? std::string(name) : Dotted(object);
}

std::string SignatureAlgorithmText(const X509* certificate)
{
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, certificate);
    const ASN1_OBJECT* object = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return object ? ObjectName(object, true) : std::string();
}

std::string LocalTimeText(const ASN1_TIME* time)
{
    std::tm utc{};
    if (!time || ASN1_TIME_to_tm(time, &utc) != 1)
        return {};
    // The UTC fields become an instant through timegm and then local fields, so 23:30 UTC in a
    // zone two hours ahead reads 01:30 the next day.
    const std::time_t instant = timegm(&utc);
    std::tm local{};
    if (!localtime_r(&instant, &local))
        return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

std::string Hex(const unsigned char* bytes, std::size_t length)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 2);
    // Each byte gives two upper-case digits, high half first, with no separators: 0x3F becomes
    // "3F".
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string SerialText(const X509* certificate)
{
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr),
                                                       BN_free);
    if (!number)
        return {};
    // BN_bn2hex writes the value in upper-case hexadecimal, 255 as "FF", in memory that
    // OpenSslFree releases.
    std::unique_ptr<char, OpenSslFree> hex(BN_bn2hex(number.get()));
    return hex ? std::string(hex.get()) : std::string();
}

std::string PublicKeyText(const X509* certificate)
{
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key)
        return {};
    const char* type = EVP_PKEY_get0_type_name(key);
    return std::string(type ? type : "unknown") + " (" + std::to_string(EVP_PKEY_get_bits(key)) + " bits)";
}

std::string KeyUsageText(const X509* certificate)
{
    static constexpr std::pair<std::uint32_t, const char*> kUsages[] = {
        {KU_DIGITAL_SIGNATURE, "Digital Signature"},
        {KU_NON_REPUDIATION, "Non-Repudiation"},
        {KU_KEY_ENCIPHERMENT, "Key Encipherment"},
        {KU_DATA_ENCIPHERMENT, "Data Encipherment"},
        {KU_KEY_AGREEMENT, "Key Agreement"},
        {KU_KEY_CERT_SIGN, "Certificate Signing"},
        {KU_CRL_SIGN, "CRL Signing"},
        {KU_ENCIPHER_ONLY, "Encipher Only"},
        {KU_DECIPHER_ONLY, "Decipher Only"},
    };
    // X509_get_key_usage wants a non-const certificate and returns UINT32_MAX when the extension
    // is absent. The table sets the order: digital signature plus key encipherment reads "Digital
    // Signature, Key Encipherment". An extension with none of these bits gives empty text, not
    // kNone.
    const std::uint32_t usage = X509_get_key_usage(const_cast<X509*>(certificate));
    if (usage == UINT32_MAX)
        return kNone;
    std::string text;
    for (const auto& [bit, name] : kUsages) {
        if (!(usage & bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

std::string ExtendedKeyUsageText(const X509* certificate)
{
    // X509_get_ext_d2i returns a decoded copy that the caller owns, or null when the extension is
    // absent or cannot be decoded; both cases read kNone.
    std::unique_ptr<EXTENDED_KEY_USAGE, decltype(&EXTENDED_KEY_USAGE_free)> usages(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)),
        EXTENDED_KEY_USAGE_free);
    if (!usages)
        return kNone;
    std::string text;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), i);
        if (!text.empty())
            text += ", ";
        // Each purpose shows its long name and its dotted identifier, so an unknown purpose shows
        // its dotted form twice.
        text += ObjectName(usage, true) + " (" + Dotted(usage) + ")";
    }
    return text;
}

std::string GeneralNameText(const GENERAL_NAME* name)
{
    switch (name->type) {
    case GEN_EMAIL: return "RFC822 Name=" + Utf8(name->d.rfc822Name);
    case GEN_DNS: return "DNS Name=" + Utf8(name->d.dNSName);
    case GEN_URI: return "URL=" + Utf8(name->d.uniformResourceIdentifier);
    case GEN_DIRNAME: return "Directory Address=" + DistinguishedNameText(name->d.directoryName);
    case GEN_IPADD: {
        const ASN1_OCTET_STRING* address = name->d.iPAddress;
        std::string text = "IP Address=";
        if (address->length == 4) {
            for (int i = 0; i < 4; ++i)
                text += (i ? "." : "") + std::to_string(address->data[i]);
        } else {
            text += Hex(address->data, static_cast<std::size_t>(address->length));
        }
        return text;
    }
    case GEN_OTHERNAME: return "Other Name=" + ObjectName(name->d.otherName->type_id, true);
    default: return "Other";
    }
}

std::string SubjectAltNameText(const X509* certificate)
{
    std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)),
        GENERAL_NAMES_free);
    if (!names)
        return kNone;
    std::string text;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        if (!text.empty())
            text += ", ";
        text += GeneralNameText(sk_GENERAL_NAME_value(names.get(), i));
    }
    return text;
}

std::string Sha256Thumbprint(const std::vector<std::uint8_t>& der)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest sets length to 32 for SHA-256, so the result is 64 hex digits; it is empty when
    // hashing fails.
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return Hex(digest, length);
}

}  // namespace

std::string DistinguishedNameText(const X509_NAME* name)
{
    std::string text;
    // Walks the entries from last to first. Certificates commonly store the broadest attribute
    // first, so this puts CN ahead of C. A null name starts the loop at -1 and yields an empty
    // string.
    for (int i = name ? X509_NAME_entry_count(name) - 1 : -1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        if (!text.empty())
            text += ", ";
        text += ObjectName(X509_NAME_ENTRY_get_object(entry), false) + " = " + Utf8(X509_NAME_ENTRY_get_data(entry));
    }
    return text;
}

std::string DisplayNameText(const X509_NAME* name)
{
    // Uses the first common-name entry; without one, the whole distinguished name stands in, which
    // is empty for a null name.
    const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    if (index < 0)
        return DistinguishedNameText(name);
    return Utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

std::vector<CertificateField> DescribeCertificate(const X509* certificate)
{
    if (!certificate)
        return {};
    // Built once and hashed for both thumbprints.
    const std::vector<std::uint8_t> der = CertificateDer(certificate);
    return {
        {"Issued to", DisplayNameText(X509_get_subject_name(certificate))},
        {"Issued by", DisplayNameText(X509_get_issuer_name(certificate))},
        {"Valid from", LocalTimeText(X509_get0_notBefore(certificate))},
        {"Valid to", LocalTimeText(X509_get0_notAfter(certificate))},
        {"Subject", DistinguishedNameText(X509_get_subject_name(certificate))},
        {"Issuer", DistinguishedNameText(X509_get_issuer_name(certificate))},
        {"Serial number", SerialText(certificate)},
        {"Signature algorithm", SignatureAlgorithmText(certificate)},
        {"Public key", PublicKeyText(certificate)},
        {"Key usage", KeyUsageText(certificate)},
        {"Enhanced key usage", ExtendedKeyUsageText(certificate)},
        {"Subject alternative name", SubjectAltNameText(certificate)},
        {"Thumbprint (SHA-1)", Sha1Thumbprint(der)},
        {"Thumbprint (SHA-256)", Sha256Thumbprint(der)},
    };
}
