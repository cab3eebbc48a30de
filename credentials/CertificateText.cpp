/*
 * Turns base64 text into a parsed certificate: failed or empty decoding gives ERROR_INVALID_DATA,
 * a parse failure CRYPT_E_ASN1_BADTAG, success error 0.
 */
#include "credentials/CertificateText.h"

#include "core/Base64.h"
#include "platform/SystemErrorText.h"

DecodedCertificate DecodeCertificateText(std::string_view text)
{
    const auto der = Base64DecodeBuffer(text);
    if (!der || der->empty())
        return {nullptr, ERROR_INVALID_DATA};
    X509Ptr certificate = ParseCertificateDer({reinterpret_cast<const std::uint8_t*>(der->data()), der->size()});
    if (!certificate)
        return {nullptr, CRYPT_E_ASN1_BADTAG};
    return {std::move(certificate), 0};
}
