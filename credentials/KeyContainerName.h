#pragma once
// The key-container name under which the remote-key provider keeps a certificate's key: derived
// from the public key alone, so every certificate of one key gets the same name.

#include <openssl/x509.h>

#include <cstdint>
#include <span>
#include <string>

// The MD5 digest of the bytes as upper-case hexadecimal digits in groups of 8-4-4-4-12.
std::u16string KeyContainerNameFromPublicKeyBits(std::span<const std::uint8_t> publicKeyBits);

// The name for the certificate's public key (the contents of its subjectPublicKey BIT STRING);
// empty when the certificate has none.
std::u16string KeyContainerName(const X509* certificate);
