/*
 * Creates, restores and checks the relying party's channel credentials. Generate issues a key and
 * certificate from the test PKI, signs code and username with the root key, and bundles key and
 * certificate into a password-protected PKCS#12 kept as base64. FromCredentials reopens such a
 * bundle to recover the certificate. Verify splits a base64 channel value into username, user
 * password, registration signature, millisecond stamp and a signature, then checks each against
 * the stored credentials, the clock window and the certificate's public key. ToJson and FromJson
 * carry the six texts under their channel_ names.
 */
#include "localservice/RelyingParty.h"

#include <cerrno>
#include <cstdlib>

#include <openssl/err.h>

#include "localservice/Base64Text.h"

namespace localservice {

using web::json::value;

value RelyingPartyCredentials::ToJson() const
{
    value v = value::object();
    v["channel_code"] = value::string(code);
    v["channel_username"] = value::string(username);
    v["channel_userpw"] = value::string(userPassword);
    v["channel_sig"] = value::string(signature);
    v["channel_p12_data"] = value::string(p12Base64);
    v["channel_p12_pw"] = value::string(p12Password);
    return v;
}

// Returns nullopt when v is not an object or when any of the six keys is absent or not a string;
// extra keys are ignored.
std::optional<RelyingPartyCredentials> RelyingPartyCredentials::FromJson(const value& v)
{
    if (!v.is_object())
        return std::nullopt;
    RelyingPartyCredentials c;
    // take copies one string field into c and reports whether it was present as a string; the ||
    // chain below stops at the first missing one.
    auto take = [&](const char* key, std::string& out) {
        if (!v.has_string_field(key))
            return false;
        out = v.at(key).as_string();
        return true;
    };
    if (!take("channel_code", c.code) || !take("channel_username", c.username)
        || !take("channel_userpw", c.userPassword) || !take("channel_sig", c.signature)
        || !take("channel_p12_data", c.p12Base64) || !take("channel_p12_pw", c.p12Password)) {
        return std::nullopt;
    }
    return c;
}

// The final return covers values outside the named enumerators, which the switch does not list.
const char* ChannelCheckText(ChannelCheck result)
{
    switch (result) {
    case ChannelCheck::Ok: return "Relying party channel accepted";
    case ChannelCheck::Missing: return "Missing relying party authorization";
    case ChannelCheck::Malformed: return "Malformed relying party authorization";
    case ChannelCheck::UnknownRelyingParty: return "Unknown relying party or wrong relying party credentials";
    case ChannelCheck::StaleStamp: return "Relying party authorization has expired";
    case ChannelCheck::BadSignature: return "Relying party signature is not valid";
    }
    return "Relying party authorization rejected";
}

RelyingParty RelyingParty::Generate(const TestPki& pki)
{
    RelyingParty rp;
    EndEntityRequest request;
    request.commonName = "Kestrum Manager Relying Party";
    request.organization = "Kestrum Local Service";
    request.use = CertificateUse::RelyingParty;
    request.validDays = 730;
    IssuedCertificate issued = pki.Issue(request);

    // The user password doubles as the PKCS#12 password, so both are the same eight random digits.
    rp.m_credentials.userPassword = RandomDigits(8);
    rp.m_credentials.p12Password = rp.m_credentials.userPassword;

    // The registration signature: the service's root key over the relying party's name.
    const std::string registered = rp.m_credentials.code + ":" + rp.m_credentials.username;
    // Signs code:username (with the defaults, "EXTERNAL_RP:externalRP") using SHA-256 and the root
    // key. This first EVP_DigestSign, with a null buffer, only reports the maximum signature size
    // in size.
    MdCtxPtr md(EVP_MD_CTX_new());
    std::size_t size = 0;
    if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, pki.RootKey()) != 1
        || EVP_DigestSign(md.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(registered.data()),
                          registered.size())
               != 1) {
        throw std::runtime_error("OpenSSL failed: registration signature");
    }
    // The second call writes the signature, and size then holds its actual length, hence the
    // resize after it.
    std::string sig(size, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &size,
                       reinterpret_cast<const unsigned char*>(registered.data()), registered.size())
        != 1) {
        throw std::runtime_error("OpenSSL failed: registration signature");
    }
    sig.resize(size);
    rp.m_credentials.signature = Base64Encode(sig);
    rp.m_credentials.p12Base64 = Base64Encode(
        MakePkcs12(issued.key.get(), issued.cert.get(), rp.m_credentials.p12Password, "Kestrum Relying Party"));
    // The certificate moves from the issued unique_ptr into a shared_ptr with X509_free as
    // deleter, so copies of the relying party share one X509; the private key stays in issued, is
    // freed on return and survives only inside the PKCS#12.
    rp.m_certificate.reset(issued.cert.release(), X509_free);
    return rp;
}

std::optional<RelyingParty> RelyingParty::FromCredentials(RelyingPartyCredentials credentials)
{
    // Lenient decoding for the bundle. A decode failure, data that is not PKCS#12 DER, a wrong
    // password or a bundle without a certificate all yield nullopt.
    auto der = Base64DecodeLenient(credentials.p12Base64);
    if (!der)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der->size())));
    if (!p12)
        return std::nullopt;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    if (PKCS12_parse(p12.get(), credentials.p12Password.c_str(), &key, &cert, nullptr) != 1 || !cert) {
        // Clears OpenSSL's error queue so the failed parse leaves nothing for later error checks;
        // key and cert are freed in case the parse set either.
        ERR_clear_error();
        EVP_PKEY_free(key);
        X509_free(cert);
        return std::nullopt;
    }
    EVP_PKEY_free(key);  // the service only needs the public half
    RelyingParty rp;
    rp.m_credentials = std::move(credentials);
    rp.m_certificate.reset(cert, X509_free);
    return rp;
}

ChannelCheck RelyingParty::Verify(std::string_view channelValue, std::time_t now, int windowSeconds) const
{
    if (channelValue.empty())
        return ChannelCheck::Missing;
    // Strict decoding here, unlike the lenient one for the signature text below; an undecodable
    // value is Malformed.
    auto decoded = Base64Decode(channelValue);
    if (!decoded)
        return ChannelCheck::Malformed;
    // username:userpw:sig:stamp:signature (the signature text itself holds no ':').
    std::string_view rest = *decoded;
    std::string_view parts[4];
    // Takes exactly four ':'-terminated fields; everything after the fourth colon is the signature
    // text. Example: "u:p:s:12000:SIG" gives u, p, s, stamp 12000 and signature text SIG.
    for (auto& part : parts) {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return ChannelCheck::Malformed;
        part = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    const std::string_view signatureText = rest;
    const auto& c = m_credentials;
    // Any mismatch of these three texts counts as an unknown relying party, not as Malformed.
    if (parts[0] != c.username || parts[1] != c.userPassword || parts[2] != c.signature) {
        return ChannelCheck::UnknownRelyingParty;
    }
    const std::string_view stamp = parts[3];
    // The stamp is 4 to 16 characters ending in "000", so it is whole seconds in milliseconds; a
    // leading '-' is allowed and the rest must be digits. Example: "12000" passes as 12 seconds,
    // while "12345" is Malformed.
    if (stamp.size() < 4 || stamp.size() > 16 || stamp.substr(stamp.size() - 3) != "000")
        return ChannelCheck::Malformed;
    std::size_t digitsFrom = stamp.front() == '-' ? 1 : 0;
    for (std::size_t i = digitsFrom; i < stamp.size(); ++i) {
        if (stamp[i] < '0' || stamp[i] > '9')
            return ChannelCheck::Malformed;
    }
    // Age is checked in both directions, so a stamp up to windowSeconds in the future passes too:
    // with now 1000 and window 300, stamps 700000 through 1300000 are accepted.
    const long long seconds = std::strtoll(std::string(stamp).c_str(), nullptr, 10) / 1000;
    const long long age = static_cast<long long>(now) - seconds;
    if (age > windowSeconds || -age > windowSeconds)
        return ChannelCheck::StaleStamp;

    auto signature = Base64DecodeLenient(signatureText);
    if (!signature || signature->empty())
        return ChannelCheck::Malformed;
    // The signed data is the four texts joined without separators, in channel order, verified with
    // SHA-1 against the certificate's public key; X509_get0_pubkey hands out a borrowed pointer,
    // so it is not freed here.
    const std::string signedData = c.username + c.userPassword + c.signature + std::string(stamp);
    MdCtxPtr md(EVP_MD_CTX_new());
    EVP_PKEY* publicKey = X509_get0_pubkey(m_certificate.get());
    const bool ok =
        publicKey && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha1(), nullptr, publicKey) == 1
        && EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(signedData.data()), signedData.size())
               == 1;
    // Clears any errors a failed verify queued; every failure, a missing public key included, is
    // reported as BadSignature.
    ERR_clear_error();
    return ok ? ChannelCheck::Ok : ChannelCheck::BadSignature;
}

}  // namespace localservice
