// The test certification authority of the local service: a root, an intermediate and the
// end-entity certificates it issues, all RSA, generated at run time.
#pragma once

#include <ctime>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/OpenSslHandles.h"

namespace localservice {

PKeyPtr GenerateRsaKey(int bits = 2048);

struct IssuedCertificate {
    X509Ptr cert;
    PKeyPtr key;
};

// What an end-entity certificate is made for.
enum class CertificateUse {
    Signing,
    TlsServer,
    RelyingParty
};

struct EndEntityRequest {
    std::string commonName;
    std::string organization;
    std::string email;                  // subjectAltName rfc822Name when not empty
    std::vector<std::string> dnsNames;  // TLS server names
    std::vector<std::string> ipAddresses;
    int validDays = 365;
    CertificateUse use = CertificateUse::Signing;
};

// RSA keys generated ahead, in parallel, so that start-up waits for one key's time only.
class KeyPool {
public:
    explicit KeyPool(std::size_t count);
    ~KeyPool();
    PKeyPtr Take();  // a key made ahead, or a new one when none is left

private:
    std::mutex m_mutex;
    std::deque<std::future<PKeyPtr>> m_ahead;
};

class TestPki {
public:
    // Generates the root and the intermediate, and starts generating extraKeys keys for the
    // certificates to be issued next.
    explicit TestPki(std::size_t extraKeys = 0);

    // The root and the intermediate with their keys as PEM (certificate, then key, for each), and
    // a PKI made from such a text, so that a service keeps one PKI from run to run. FromPem
    // throws std::runtime_error unless the text holds a root and an intermediate it issued.
    std::string ToPem() const;
    static std::shared_ptr<const TestPki> FromPem(std::string_view pem, std::size_t extraKeys = 0);

    // Issues an end-entity certificate from the intermediate; the key is generated unless given.
    IssuedCertificate Issue(const EndEntityRequest& request, PKeyPtr key = nullptr) const;

    X509* Root() const { return m_root.cert.get(); }
    X509* Intermediate() const { return m_intermediate.cert.get(); }
    EVP_PKEY* RootKey() const { return m_root.key.get(); }

private:
    TestPki(IssuedCertificate root, IssuedCertificate intermediate, std::size_t extraKeys);

    mutable KeyPool m_keys;
    IssuedCertificate m_root;
    IssuedCertificate m_intermediate;
};

std::string CertificateDer(X509* cert);
std::string CertificatePem(X509* cert);
std::string PrivateKeyPem(EVP_PKEY* key);
std::string SubjectText(X509* cert);  // "CN=..., O=..., C=VN"
std::string IssuerText(X509* cert);
std::string SerialHex(X509* cert);
std::string Sha1ThumbprintHex(X509* cert);
// Validity as 14 digits "YYYYMMDDhhmmss" in local time.
std::string NotBeforeDigits(X509* cert);
std::string NotAfterDigits(X509* cert);
std::time_t NotAfterTime(X509* cert);

// PKCS#12 bundle (DER) holding the key and the certificate, protected by the password.
std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::string& password, const std::string& name);

}  // namespace localservice
