#pragma once
// A relying-party key bundle made at test time: an RSA (or EC) key with a self-signed
// certificate in a PKCS#12 bundle, modern or with the legacy algorithms of older tools.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

struct ChannelBundle {
    enum class Kind {
        Modern,
        Legacy,
        EllipticCurve
    };

    std::string base64;  // the bundle's DER as base64 with line breaks every 64 characters
    std::string certificatePem;
    std::shared_ptr<X509> certificate;

    static ChannelBundle Make(const std::string& password, Kind kind = Kind::Modern, int rsaBits = 2048);

    // True when signature (raw bytes) is the RSA-SHA1 PKCS#1 v1.5 signature of data by the
    // bundle's key.
    bool Verifies(std::string_view data, std::string_view signature) const;
};
