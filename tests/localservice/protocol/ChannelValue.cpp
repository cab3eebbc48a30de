/*
 * Builds the Authorization header values a relying-party client sends. The "SSL2" channel value is
 * signed with SHA-1, by the key from the relying party's PKCS#12 bundle or by a key the caller
 * gives, and there is also a three-part Basic value. Base64 coding uses OpenSSL's block functions,
 * with the padding trimmed again on decoding.
 */
#include "tests/localservice/protocol/ChannelValue.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace kestrum::test {

namespace {

// Deleter for unique_ptr over the OpenSSL objects used here, with one overload per type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

std::string Unbase64(const std::string& text)
{
    // Decoding never yields more bytes than there are characters, so a buffer of the text's size
    // is enough.
    std::vector<unsigned char> out(text.size());
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        throw std::runtime_error("bad base64");
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' takes one byte off:
    // "QQ==" decodes to 3 bytes and leaves 1.
    if (!text.empty() && text.back() == '=')
        --size;
    if (text.size() > 1 && text[text.size() - 2] == '=')
        --size;
    return std::string(reinterpret_cast<char*>(out.data()), size);
}

std::unique_ptr<EVP_PKEY, Free> BundleKey(const RelyingPartyCredentials& rp)
{
    const std::string der = Unbase64(rp.p12Base64);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS12, Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Throws when the DER is not a PKCS#12 or the password does not open it.
    if (!p12 || PKCS12_parse(p12.get(), rp.p12Password.c_str(), &key, &cert, nullptr) != 1) {
        throw std::runtime_error("cannot open the relying party's bundle");
    }
    // Only the private key is needed. The certificate PKCS12_parse returned is freed here, and
    // ownership of the key passes to the caller.
    X509_free(cert);
    return std::unique_ptr<EVP_PKEY, Free>(key);
}

}  // namespace

std::string Base64(const std::string& bytes)
{
    // Four characters per started group of three bytes, plus one for the NUL the encoder writes.
    // For example, 5 bytes give 9, and the resize to the returned 8 drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string ChannelAuthorizationSignedBy(const RelyingPartyCredentials& rp, EVP_PKEY* key, std::time_t now)
{
    // Seconds with "000" appended, written like a millisecond count.
    const std::string stamp = std::to_string(static_cast<long long>(now)) + "000";
    // The signed text joins the four fields with no separator, unlike the header value built
    // below.
    const std::string data = rp.username + rp.userPassword + rp.signature + stamp;
    // own stays null when the caller gives a key, so the bundle is opened only when needed.
    auto own = key ? nullptr : BundleKey(rp);
    EVP_PKEY* signer = key ? key : own.get();
    std::unique_ptr<EVP_MD_CTX, Free> md(EVP_MD_CTX_new());
    std::size_t size = 0;
    EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, signer);
    // A first call with no buffer gives the signature's maximum size. The second call signs, and
    // the resize keeps the length it actually wrote.
    EVP_DigestSign(md.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string signature(size, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size())
        != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(size);
    // Base64 in lines of 72 characters, each ended by a line feed.
    const std::string flat = Base64(signature);
    std::string wrapped;
    // The last, shorter line gets its line feed too: a 256-byte signature gives 344 characters,
    // which is four lines of 72 and one of 56.
    for (std::size_t i = 0; i < flat.size(); i += 72)
        wrapped += flat.substr(i, 72) + "\n";
    const std::string joined = rp.username + ":" + rp.userPassword + ":" + rp.signature + ":" + stamp + ":" + wrapped;
    return "SSL2 " + Base64(joined);
}

std::string ChannelAuthorization(const RelyingPartyCredentials& rp, std::time_t now)
{
    return ChannelAuthorizationSignedBy(rp, nullptr, now);
}

std::string BasicAuthorization(const std::string& userType, const std::string& user, const std::string& password)
{
    // Three colon-joined fields with the user type first, not the usual user:password pair.
    return "Basic " + Base64(userType + ":" + user + ":" + password);
}

}  // namespace kestrum::test
