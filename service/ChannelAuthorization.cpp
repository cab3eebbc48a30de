/*
 * Builds the channel authorization value. BuildChannelAuthorization passes the current time to
 * BuildChannelAuthorizationAt. That function base64-decodes the configured PKCS#12 bundle into
 * DER, parses it through a memory BIO, and hands it to SignWithChannelKey together with the text
 * to be signed. SignWithChannelKey takes the key out of the bundle, signs with RSA-SHA1 and
 * returns base64; the caller then joins the four fields, the stamp and that signature with colons
 * and base64-encodes the whole. OpenSSL objects are held in unique_ptrs whose one deleter type has
 * an overload per object, so every early return frees what was made.
 */
#include "service/ChannelAuthorization.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "core/Base64.h"
#include "core/WriteLog.h"
#include "platform/OpenSslProviders.h"
#include "service/JsonText.h"

namespace {

// One deleter with an overload for each OpenSSL type lets OpenSslPtr hold any of them; the chain's
// overload frees each certificate in the stack as well as the stack itself.
struct OpenSslDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(STACK_OF(X509) * chain) const { sk_X509_pop_free(chain, X509_free); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(PKCS12* bundle) const { PKCS12_free(bundle); }
};

template <typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter>;

}  // namespace

std::optional<std::string> SignWithChannelKey(PKCS12* bundle, const char* password, std::string_view data)
{
    EnsureOpenSslProviders();

    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    // A null bundle, left by a failed decode or parse in the caller, takes the same path as a
    // wrong password. PKCS12_parse returns 1 only on success, and what it allocated is owned by
    // the pointers on the next lines.
    if (!bundle || PKCS12_parse(bundle, password, &rawKey, &rawCertificate, &rawChain) != 1) {
        WriteLog("Error parsing PKCS#12 file \n");
        ERR_print_errors_fp(stderr);
        return std::nullopt;
    }
    const OpenSslPtr<EVP_PKEY> key(rawKey);
    const OpenSslPtr<X509> certificate(rawCertificate);
    const OpenSslPtr<STACK_OF(X509)> chain(rawChain);

    std::vector<unsigned char> signature;
    bool signedOk = false;
    if (key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA) {
        // EVP signing with SHA-1 on an RSA key is PKCS#1 v1.5 over the SHA-1 digest.
        const OpenSslPtr<EVP_MD_CTX> context(EVP_MD_CTX_new());
        // The buffer starts at the key's largest signature size in bytes, for example 256 for a
        // 2048-bit key. EVP_DigestSign writes the real length back into length, and the second
        // resize trims the buffer to it.
        size_t length = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
        signature.resize(length);
        signedOk = context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1
                   && EVP_DigestSign(context.get(), signature.data(), &length,
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size())
                          == 1;
        signature.resize(length);
    }
    // A missing or non-RSA key also ends here, since signedOk stays false. Clearing the error
    // queue keeps these errors out of a later OpenSSL call's report.
    if (!signedOk) {
        WriteLog("RSA_sign Error\n");
        ERR_clear_error();
        return std::nullopt;
    }
    return Base64EncodeBuffer(signature.data(), signature.size());
}

std::string BuildChannelAuthorizationAt(const ConfigData& settings, std::time_t now)
{
    try {
        const RestApiConfig& api = settings.restAPI;
        char stamp[24];
        // Seconds with three zeros appended: now = 1700000000 gives "1700000000000". The same
        // stamp goes into the signed text and the joined value, so the two always agree.
        std::snprintf(stamp, sizeof stamp, "%d000", static_cast<std::int32_t>(now));
        const std::string toSign = api.channel_username + api.channel_userpw + api.channel_sig + stamp;

        // Each step yields null when the one before it failed (bad base64, no BIO, bad DER). The
        // null bundle then makes SignWithChannelKey log and return nullopt, so the result is
        // empty.
        const std::optional<std::string> der = Base64DecodeBuffer(api.channel_p12_data);
        const OpenSslPtr<BIO> stream(der ? BIO_new_mem_buf(der->data(), static_cast<int>(der->size())) : nullptr);
        const OpenSslPtr<PKCS12> bundle(stream ? d2i_PKCS12_bio(stream.get(), nullptr) : nullptr);

        const std::optional<std::string> signature =
            SignWithChannelKey(bundle.get(), api.channel_p12_pw.c_str(), toSign);
        if (!signature)
            return {};
        const std::string joined =
            api.channel_username + ":" + api.channel_userpw + ":" + api.channel_sig + ":" + stamp + ":" + *signature;
        return Base64Encode(joined);
    } catch (const std::exception&) {
        return {};
    }
}

std::string BuildChannelAuthorization(const ConfigData& settings)
{
    return BuildChannelAuthorizationAt(settings, std::time(nullptr));
}
