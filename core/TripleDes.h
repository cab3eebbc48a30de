#pragma once
// DES and two-key triple DES (EDE, keying option 2), ECB, one 8-byte block at a time. The
// settings file and the language files are enciphered with it; the format is fixed by those
// files, so the cipher is our own code and OpenSSL only checks it in the tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 16 round keys of one DES key, each as two 32-bit words (four 6-bit groups a word).
using DesSchedule = std::uint32_t[32];

// The key schedules of one two-key triple-DES key: 48 round keys for each direction.
struct Des3Context {
    std::uint32_t esk[96];
    std::uint32_t dsk[96];
};

// The standard DES key schedule of an 8-byte key (parity bits ignored).
void DesSetKey(const unsigned char key[8], DesSchedule schedule);

// Encryption E(K1) D(K2) E(K1); decryption the inverse.
void Des3SetKey2(Des3Context& context, const unsigned char k1[8], const unsigned char k2[8]);

// One block; mode 0 encrypts, 1 decrypts. in and out may be the same buffer. Returns 0.
int Des3CryptBlock(const Des3Context& context, const unsigned char in[8], unsigned char out[8], int mode);

// A key pair as the installation gives it: two texts of 8 ASCII characters whose character
// codes are the key bytes.
struct DesKeyPair {
    std::array<unsigned char, 8> k1{};
    std::array<unsigned char, 8> k2{};

    // std::nullopt unless both texts are exactly 8 characters long.
    static std::optional<DesKeyPair> FromText(std::string_view k1, std::string_view k2);
};

// Appends the padding (n bytes of value n, 1 <= n <= 8) and enciphers every block.
std::string Des3EncryptPadded(const DesKeyPair& keys, std::string_view plain);

// Deciphers every block, padding left in place; std::nullopt unless the length is a multiple of 8.
std::optional<std::string> Des3DecryptBlocks(const DesKeyPair& keys, std::string_view cipher);
// The same in place; false (and `data` unchanged) unless the length is a multiple of 8.
bool Des3DecryptBlocksInPlace(const DesKeyPair& keys, std::string& data);
