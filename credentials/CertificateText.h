#pragma once
// Certificates as the service delivers them and the settings keep them: base64 of the DER.

#include "platform/X509Certificate.h"

#include <cstdint>
#include <string_view>

struct DecodedCertificate {
    X509Ptr certificate;
    std::uint32_t error = 0;  // ERROR_INVALID_DATA or CRYPT_E_ASN1_BADTAG when null
};

// Decodes the text with the lenient base64 decoder and parses the bytes as one certificate.
DecodedCertificate DecodeCertificateText(std::string_view text);
