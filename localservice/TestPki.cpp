/*
 * Builds a two-level RSA test certification authority with OpenSSL and turns its parts into text.
 * A self-signed root signs an intermediate, and the intermediate signs end-entity certificates for
 * signing, TLS server or relying-party use. Keys come from a KeyPool that starts generating them
 * on background threads as soon as it is built. A TestPki takes its root and intermediate keys
 * from that pool first, and Issue takes later keys from the same pool. ToPem and FromPem write and
 * read the root and intermediate with their keys in one fixed order, and FromPem checks the pair
 * before it builds the object. The free functions turn a certificate into DER, PEM, name text,
 * serial, thumbprint, validity and PKCS#12 bytes.
 */
#include "localservice/TestPki.h"

#include <climits>
#include <future>
#include <stdexcept>
#include <thread>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "localservice/Base64Text.h"

namespace localservice {
namespace {

// Generated beyond the count asked for, so that the slowest generations need not be waited for.
constexpr std::size_t kSpareKeys = 2;

// Turns OpenSSL's convention of 1 for success into an exception naming the step that failed. Any
// other value, 0 or negative, throws.
void Check(int ok, const char* what)
{
    if (ok != 1)
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// Adds entries in the order C, O, CN, emailAddress. An empty value adds no entry, so an empty
// organization or email is simply absent from the name.
X509NamePtr MakeName(const std::string& commonName, const std::string& organization, const std::string& email = {})
{
    X509NamePtr name(X509_NAME_new());
    auto add = [&](const char* field, const std::string& value) {
        if (value.empty())
            return;
        Check(X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0),
              field);
    };
    add("C", "VN");
    add("O", organization);
    add("CN", commonName);
    add("emailAddress", email);
    return name;
}

// Builds the extension from OpenSSL's text form and appends it. Setting the context with both
// issuer and subject lets "hash" and "keyid:always" compute the key identifiers. For the root,
// issuer and subject are the same certificate.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext)
        throw std::runtime_error("OpenSSL failed: extension " + value);
    Check(X509_add_ext(cert, ext.get(), -1) == 1 ? 1 : 0, "add extension");
}

// Returns an unsigned X.509 v3 certificate (version value 2). The caller adds extensions and then
// signs it.
X509Ptr NewCertificate(EVP_PKEY* key, const X509_NAME* subject, const X509_NAME* issuerName, int validDays)
{
    X509Ptr cert(X509_new());
    Check(X509_set_version(cert.get(), 2), "version");
    // A random positive 128-bit serial number, as CAs issue them.
    std::string serial = RandomBytes(16);
    // Clearing the top bit of the first byte keeps the big-endian value positive when it is read
    // as a signed ASN.1 INTEGER.
    serial[0] = static_cast<char>(serial[0] & 0x7F);
    BigNumPtr bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()), 16, nullptr));
    Asn1IntPtr asn(BN_to_ASN1_INTEGER(bn.get(), nullptr));
    Check(X509_set_serialNumber(cert.get(), asn.get()), "serial");
    // notBefore is one hour before the current time. notAfter counts from now, so 365 days gives
    // 365 × 86400 = 31,536,000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validDays) * 24 * 3600);
    Check(X509_set_subject_name(cert.get(), subject), "subject");
    Check(X509_set_issuer_name(cert.get(), issuerName), "issuer");
    Check(X509_set_pubkey(cert.get(), key), "public key");
    return cert;
}

// Any non-positive result from X509_sign is a failure. On success it returns the signature size.
void Sign(X509* cert, EVP_PKEY* issuerKey)
{
    if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0)
        throw std::runtime_error("OpenSSL failed: sign certificate");
}

// The root names and signs itself, with ten years' validity. The subject key identifier goes on
// before the authority key identifier, whose keyid is taken from this same certificate.
IssuedCertificate MakeRoot(PKeyPtr key)
{
    auto name = MakeName("Kestrum Test Root CA", "Kestrum Local Service");
    X509Ptr cert = NewCertificate(key.get(), name.get(), name.get(), 3650);
    AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), cert.get(), NID_authority_key_identifier, "keyid:always");
    Sign(cert.get(), key.get());
    return {std::move(cert), std::move(key)};
}

// The root's subject becomes the issuer name and the root's key signs the certificate. pathlen:0
// lets the intermediate issue end-entity certificates but no further CAs.
IssuedCertificate MakeIntermediate(const IssuedCertificate& root, PKeyPtr key)
{
    auto name = MakeName("Kestrum Test Signing CA", "Kestrum Local Service");
    X509Ptr cert = NewCertificate(key.get(), name.get(), X509_get_subject_name(root.cert.get()), 1825);
    AddExtension(cert.get(), root.cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), root.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), root.cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), root.cert.get(), NID_authority_key_identifier, "keyid:always");
    Sign(cert.get(), root.key.get());
    return {std::move(cert), std::move(key)};
}

// Copies the bytes the memory BIO holds, which may include NULs. The BIO keeps ownership of its
// buffer.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string NameText(const X509_NAME* name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // "CN=..., O=..., C=VN": most specific first, UTF-8 kept, as certificate viewers show it.
    X509_NAME_print_ex(bio.get(), name, 0,
                       XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | XN_FLAG_DN_REV | ASN1_STRFLGS_UTF8_CONVERT
                           | ASN1_STRFLGS_ESC_2253 | ASN1_STRFLGS_ESC_CTRL);
    return BioText(bio.get());
}

// Converts to seconds since the epoch with timegm, reading the broken-down time as UTC. A time
// that cannot be parsed yields 0.
std::time_t AsnTime(const ASN1_TIME* t)
{
    struct tm tmValue {};
    if (ASN1_TIME_to_tm(t, &tmValue) != 1)
        return 0;
    return timegm(&tmValue);
}

std::string LocalDigits(std::time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    // The 14 digits plus the terminating NUL fit in 16 bytes.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

// Defaults to 2048 bits, as the header declares. A failed generation throws and never returns a
// null key.
PKeyPtr GenerateRsaKey(int bits)
{
    PKeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key)
        throw std::runtime_error("OpenSSL failed: RSA key generation");
    return key;
}

// Each of the count keys is generated on its own thread through std::launch::async, so all
// generations run at once.
KeyPool::KeyPool(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        m_ahead.push_back(std::async(std::launch::async, [] { return GenerateRsaKey(); }));
}

// Blocks until every key still in the pool has finished generating. The keys that were never taken
// are freed along with their futures.
KeyPool::~KeyPool()
{
    for (auto& f : m_ahead)
        f.wait();
}

// Polls every 2 ms and holds the mutex only while scanning, so other callers can take keys during
// the sleep. If a generation threw, get() rethrows that exception here.
PKeyPtr KeyPool::Take()
{
    // Key generation time varies widely; taking whichever key is ready first cuts the wait.
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_ahead.empty())
                break;
            for (auto it = m_ahead.begin(); it != m_ahead.end(); ++it) {
                if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    PKeyPtr key = it->get();
                    m_ahead.erase(it);
                    return key;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached once the pool is empty: the key is then generated on the caller's thread.
    return GenerateRsaKey();
}

// The pool starts 2 + extraKeys + kSpareKeys keys, and the two ready first go to the root and the
// intermediate. With extraKeys = 2, six keys are started and four stay for Issue.
TestPki::TestPki(std::size_t extraKeys) : m_keys(2 + extraKeys + kSpareKeys)
{
    m_root = MakeRoot(m_keys.Take());
    m_intermediate = MakeIntermediate(m_root, m_keys.Take());
}

// The root and intermediate already have keys, so the pool holds only the keys for issuing.
TestPki::TestPki(IssuedCertificate root, IssuedCertificate intermediate, std::size_t extraKeys)
    : m_keys(extraKeys + kSpareKeys), m_root(std::move(root)), m_intermediate(std::move(intermediate))
{}

// The order (root certificate, root key, intermediate certificate, intermediate key) is the order
// FromPem reads back. The keys are written without a cipher.
std::string TestPki::ToPem() const
{
    return CertificatePem(m_root.cert.get()) + PrivateKeyPem(m_root.key.get())
           + CertificatePem(m_intermediate.cert.get()) + PrivateKeyPem(m_intermediate.key.get());
}

std::shared_ptr<const TestPki> TestPki::FromPem(std::string_view pem, std::size_t extraKeys)
{
    // BIO_new_mem_buf takes an int length, so longer text is refused before the cast.
    if (pem.size() > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("unusable test PKI text");
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        throw std::runtime_error("OpenSSL failed: memory BIO");
    // Each call reads the next certificate and then the key after it from the same BIO. A missing
    // certificate skips the key read, and either part may be left null, which the check below
    // catches.
    auto read = [&] {
        IssuedCertificate part;
        part.cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (part.cert)
            part.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        return part;
    };
    IssuedCertificate root = read();
    IssuedCertificate intermediate = read();
    // Each key belongs to its certificate, the root signed itself and the intermediate, and both
    // may issue certificates.
    const bool ok = root.key && intermediate.key && X509_check_private_key(root.cert.get(), root.key.get()) == 1
                    && X509_check_private_key(intermediate.cert.get(), intermediate.key.get()) == 1
                    && X509_verify(root.cert.get(), root.key.get()) == 1
                    && X509_verify(intermediate.cert.get(), root.key.get()) == 1 && X509_check_ca(root.cert.get()) >= 1
                    && X509_check_ca(intermediate.cert.get()) >= 1;
    // Empties the OpenSSL error queue of whatever failed reads or checks left there, so later
    // OpenSSL calls in this thread do not see stale errors.
    ERR_clear_error();
    if (!ok)
        throw std::runtime_error("the test PKI text does not hold a root and its intermediate with their keys");
    // The constructor is private, so std::make_shared cannot reach it and the object is built with
    // new.
    return std::shared_ptr<const TestPki>(new TestPki(std::move(root), std::move(intermediate), extraKeys));
}

IssuedCertificate TestPki::Issue(const EndEntityRequest& request, PKeyPtr key) const
{
    // The method is const while taking from the pool, which works because m_keys is mutable. Once
    // the pool is empty, this call generates the key itself.
    if (!key)
        key = m_keys.Take();
    // The email goes into the subject name only for signing certificates. For other uses an empty
    // string leaves emailAddress out.
    auto name = MakeName(request.commonName, request.organization,
                         request.use == CertificateUse::Signing ? request.email : std::string());
    X509* issuer = m_intermediate.cert.get();
    X509Ptr cert = NewCertificate(key.get(), name.get(), X509_get_subject_name(issuer), request.validDays);
    AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    std::string altNames;
    auto addAlt = [&](const std::string& entry) { altNames += (altNames.empty() ? "" : ",") + entry; };
    switch (request.use) {
    case CertificateUse::Signing:
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,nonRepudiation");
        if (!request.email.empty())
            addAlt("email:" + request.email);
        break;
    case CertificateUse::TlsServer:
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        for (const auto& dns : request.dnsNames)
            addAlt("DNS:" + dns);
        for (const auto& ip : request.ipAddresses)
            addAlt("IP:" + ip);
        break;
    case CertificateUse::RelyingParty:
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), issuer, NID_ext_key_usage, "clientAuth");
        break;
    }
    // A relying-party certificate, or a signing certificate without an email, gets no
    // subjectAltName extension at all.
    if (!altNames.empty())
        AddExtension(cert.get(), issuer, NID_subject_alt_name, altNames);
    Sign(cert.get(), m_intermediate.key.get());
    return {std::move(cert), std::move(key)};
}

std::string CertificateDer(X509* cert)
{
    unsigned char* der = nullptr;
    // Given a null output pointer, i2d_X509 allocates the buffer itself. It is copied out and then
    // released with OPENSSL_free.
    const int size = i2d_X509(cert, &der);
    if (size <= 0)
        throw std::runtime_error("OpenSSL failed: certificate DER");
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return out;
}

std::string CertificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), cert), "certificate PEM");
    return BioText(bio.get());
}

std::string PrivateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key PEM");
    return BioText(bio.get());
}

std::string SubjectText(X509* cert)
{
    return NameText(X509_get_subject_name(cert));
}
std::string IssuerText(X509* cert)
{
    return NameText(X509_get_issuer_name(cert));
}

// Converts the ASN.1 serial to a BIGNUM and then to hex text allocated by OpenSSL, which is freed
// after the copy.
std::string SerialHex(X509* cert)
{
    BigNumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
    char* hex = BN_bn2hex(bn.get());
    std::string out(hex);
    OPENSSL_free(hex);
    return out;
}

// Hex text of the 20-byte SHA-1 digest of the certificate's DER encoding.
std::string Sha1ThumbprintHex(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(X509_digest(cert, EVP_sha1(), digest, &length), "thumbprint");
    return HexUpper(std::string_view(reinterpret_cast<char*>(digest), length));
}

// A validity time that cannot be parsed becomes epoch 0 before the conversion to local digits.
std::string NotBeforeDigits(X509* cert)
{
    return LocalDigits(AsnTime(X509_get0_notBefore(cert)));
}
std::string NotAfterDigits(X509* cert)
{
    return LocalDigits(AsnTime(X509_get0_notAfter(cert)));
}
std::time_t NotAfterTime(X509* cert)
{
    return AsnTime(X509_get0_notAfter(cert));
}

std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::string& password, const std::string& name)
{
    // The zeros select OpenSSL's default encryption algorithms, iteration counts, MAC iteration
    // and key type. The result is then encoded as DER and the OpenSSL buffer freed.
    Pkcs12Ptr p12(PKCS12_create(password.c_str(), name.c_str(), key, cert, nullptr, 0, 0, 0, 0, 0));
    if (!p12)
        throw std::runtime_error("OpenSSL failed: PKCS#12 bundle");
    unsigned char* der = nullptr;
    const int size = i2d_PKCS12(p12.get(), &der);
    if (size <= 0)
        throw std::runtime_error("OpenSSL failed: PKCS#12 DER");
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return out;
}

}  // namespace localservice
