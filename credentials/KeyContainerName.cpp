/*
 * Derives the key-container name by hashing the public key bits with MD5 through OpenSSL and
 * writing the 16 digest bytes as hexadecimal digits.
 */
#include "credentials/KeyContainerName.h"

#include <openssl/evp.h>

std::u16string KeyContainerNameFromPublicKeyBits(std::span<const std::uint8_t> publicKeyBits)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest failure, or any length other than 16, yields an empty name.
    if (EVP_Digest(publicKeyBits.data(), publicKeyBits.size(), digest, &length, EVP_md5(), nullptr) != 1
        || length != 16)
        return {};
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::u16string name;
    // 32 digits plus 4 hyphens.
    name.reserve(36);
    for (unsigned int i = 0; i < length; ++i) {
        name.push_back(hex[digest[i] >> 4]);
        name.push_back(hex[digest[i] & 0x0F]);
        if (i == 3 || i == 5 || i == 7 || i == 9)
            name.push_back(u'-');
    }
    return name;
}

std::u16string KeyContainerName(const X509* certificate)
{
    const ASN1_BIT_STRING* bits = certificate ? X509_get0_pubkey_bitstr(certificate) : nullptr;
    if (!bits)
        return {};
    return KeyContainerNameFromPublicKeyBits(
        {ASN1_STRING_get0_data(bits), static_cast<std::size_t>(ASN1_STRING_length(bits))});
}
