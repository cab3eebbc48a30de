/*
 * Builds a throw-away relying-party bundle: a fresh key (P-256 or RSA of the given size) and a
 * self-signed certificate from the test PKI are packed as PKCS#12 under the password, then
 * exported as wrapped base64 along with the certificate in PEM. Verifies checks a signature
 * against the certificate's public key. Check turns each OpenSSL failure in Make into
 * std::runtime_error.
 */
#include "tests/support/service/ChannelBundle.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <vector>

#include "app/gallery/pki/TestPki.h"
#include "core/Base64.h"
#include "platform/OpenSslProviders.h"

namespace {

// Lets unique_ptr free OpenSSL objects with their own free functions; passing the function as a
// template argument keeps the deleter stateless.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("fixture: ") + what);
}

}  // namespace

ChannelBundle ChannelBundle::Make(const std::string& password, Kind kind, int rsaBits)
{
    EnsureOpenSslProviders();
    // The RSA key's owning pointer is released into EvpPkeyPtr; rsaBits is not used for an
    // elliptic-curve key.
    EvpPkeyPtr key(kind == Kind::EllipticCurve ? EVP_EC_gen("P-256") : GenerateTestRsaKey(rsaBits).release());
    Check(key != nullptr, "key");
    TestCertificateRequest request;
    request.commonName = "Relying party";
    request.key = key.get();
    X509Ptr made = MakeTestCertificate(request);
    Check(made != nullptr, "certificate");
    std::shared_ptr<X509> certificate(made.release(), X509_free);

    const bool legacy = kind == Kind::Legacy;
    // For Legacy, the key and the certificate are encrypted with 3DES and 40-bit RC2; 0 keeps
    // OpenSSL's defaults, and the trailing zeros do the same for the iteration count, the MAC
    // iterations and the key type.
    P12Ptr bundle(PKCS12_create(password.c_str(), "channel", key.get(), certificate.get(), nullptr,
                                legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : 0,
                                legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : 0, 0, 0, 0));
    Check(bundle != nullptr, "bundle");
    if (legacy)
        Check(PKCS12_set_mac(bundle.get(), password.c_str(), -1, nullptr, 0, 2048, EVP_sha1()) == 1, "mac");

    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(bundle.get(), &der);
    Check(length > 0, "der");
    // The bytes are copied before OPENSSL_free releases the buffer that i2d_PKCS12 allocated.
    const std::string raw(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);

    ChannelBundle result;
    const std::string flat = Base64Encode(raw);
    // 130 base64 characters become lines of 64, 64 and 2 characters, each ending in CRLF.
    for (std::size_t i = 0; i < flat.size(); i += 64)
        result.base64 += flat.substr(i, 64) + "\r\n";  // as a key-store export would wrap it
    result.certificate = certificate;

    BioPtr pem(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(pem.get(), certificate.get());
    char* text = nullptr;
    // A memory BIO's data is not NUL-terminated, so the length returned bounds the copy.
    const long size = BIO_get_mem_data(pem.get(), &text);
    result.certificatePem.assign(text, static_cast<std::size_t>(size));
    return result;
}

bool ChannelBundle::Verifies(std::string_view data, std::string_view signature) const
{
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate.get());
    MdCtxPtr context(EVP_MD_CTX_new());
    // Returns false rather than throwing when the context cannot be set up for SHA-1 with this
    // key.
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, publicKey) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size())
           == 1;
}
