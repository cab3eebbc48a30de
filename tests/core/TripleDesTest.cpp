/*
 * Checks the two-key triple DES code against OpenSSL's DES-EDE in ECB mode as the reference:
 * single random blocks in both directions, single-DES known answers with equal keys, the padded
 * helpers on short and multi-megabyte texts, and the bitsliced batch functions at each available
 * lane width against the per-block cipher. Des3SetKey2 fills a Des3Context that Des3CryptBlock and
 * the bitsliced functions then read. Mode 0 encrypts and mode 1 decrypts, as the comparison with
 * OpenSSL's encrypt flag shows.
 */
#include "core/TripleDes.h"

#include "core/BitslicedDes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Block = std::array<unsigned char, 8>;

// Reads 16 hex digits, two per byte, so hex must hold at least 16 characters; std::stoi throws
// std::invalid_argument on a pair that starts with no hex digit.
Block FromHex(const char* hex)
{
    Block b{};
    for (size_t i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return b;
}

// Lets unique_ptr free the OpenSSL context on every return path, including after a failed EXPECT.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// OpenSSL's two-key triple DES (EDE, ECB, no padding) as the reference.
Block OpenSslDesEde(const Block& k1, const Block& k2, const Block& in, bool encrypt)
{
    // OpenSSL's two-key EDE cipher takes one 16-byte key: k1 in the first 8 bytes, k2 in the last
    // 8.
    unsigned char key[16];
    std::copy(k1.begin(), k1.end(), key);
    std::copy(k2.begin(), k2.end(), key + 8);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0));
    // With padding off, one 8-byte input gives exactly one 8-byte output from the update call,
    // with no final call needed; n is checked to be 8.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Block out{};
    int n = 0;
    EXPECT_EQ(1, EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), 8));
    EXPECT_EQ(8, n);
    return out;
}

Block Crypt(const Block& k1, const Block& k2, const Block& in, int mode)
{
    Des3Context context;
    Des3SetKey2(context, k1.data(), k2.data());
    Block out{};
    // Des3CryptBlock returns 0 on success; here out is a separate buffer, while the bitsliced test
    // passes the same pointer for input and output.
    EXPECT_EQ(0, Des3CryptBlock(context, in.data(), out.data(), mode));
    return out;
}

TEST(TripleDes, MatchesOpenSslDesEdeEcbOnRandomKeysAndBlocks)
{
    for (int i = 0; i < 200; ++i) {
        Block k1, k2, plain;
        RAND_bytes(k1.data(), 8);
        RAND_bytes(k2.data(), 8);
        RAND_bytes(plain.data(), 8);
        // Three checks per round: the encryption matches OpenSSL's, the code's own decryption
        // undoes it, and OpenSSL's decryption of the ciphertext gives the plaintext back; ASSERT
        // stops at the first mismatch.
        const Block cipher = Crypt(k1, k2, plain, 0);
        ASSERT_EQ(OpenSslDesEde(k1, k2, plain, true), cipher) << "iteration " << i;
        ASSERT_EQ(plain, Crypt(k1, k2, cipher, 1));
        ASSERT_EQ(OpenSslDesEde(k1, k2, cipher, false), plain);
    }
}

// With K1 = K2 the construction collapses to single DES, so the classic single-DES known
// answers must come out.
TEST(TripleDes, EqualKeysGiveSingleDesKnownAnswers)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // Each case gives key, plaintext and ciphertext as 16 hex digits; the same key goes in as both
    // k1 and k2.
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const auto& c : cases) {
        const Block key = FromHex(c.key);
        EXPECT_EQ(FromHex(c.cipher), Crypt(key, key, FromHex(c.plain), 0)) << c.key;
        EXPECT_EQ(FromHex(c.plain), Crypt(key, key, FromHex(c.cipher), 1)) << c.key;
    }
}

TEST(TripleDes, InPlaceOperationAndPaddedHelpers)
{
    // Both key texts must be exactly 8 characters: the last two checks show that 7 or 9 characters
    // give an empty result.
    const auto keys = DesKeyPair::FromText("0123abcd", "fedc9876");
    ASSERT_TRUE(keys);
    for (const std::string& plain :
         {std::string(), std::string("1234567"), std::string("12345678"), std::string(17, 'x')}) {
        // Padding always adds 1 to 8 bytes: the empty text gives one block, 7 bytes give 8, 8
        // bytes give a whole extra block of 16, and 17 bytes give 24.
        const std::string cipher = Des3EncryptPadded(*keys, plain);
        EXPECT_EQ((plain.size() / 8 + 1) * 8, cipher.size());
        // Des3DecryptBlocks leaves the padding in place, so the result is plain followed by n
        // bytes of value n; for 17 bytes that is 7 bytes of 7. A length that is not a multiple of
        // 8 makes it fail, as the 7-byte check below shows.
        const auto back = Des3DecryptBlocks(*keys, cipher);
        ASSERT_TRUE(back);
        const size_t n = 8 - plain.size() % 8;
        EXPECT_EQ(plain + std::string(n, static_cast<char>(n)), *back);
    }
    EXPECT_FALSE(Des3DecryptBlocks(*keys, "1234567"));
    EXPECT_FALSE(DesKeyPair::FromText("1234567", "12345678"));
    EXPECT_FALSE(DesKeyPair::FromText("12345678", "123456789"));
}

// Long texts (the settings of a user with many credentials) are shared out among threads:
// every block must still come out as OpenSSL makes it, whatever its place.
TEST(TripleDes, LongTextsMatchOpenSslBlockForBlock)
{
    const auto keys = DesKeyPair::FromText("0123abcd", "fedc9876");
    ASSERT_TRUE(keys);
    // 131071 is one short of 2^17 and leaves 7 bytes over, so one byte of padding is added; two
    // mebibytes plus 5 leaves 5 over, so three bytes are added. The last block is partly padded in
    // both cases.
    for (const std::size_t length : {std::size_t{131071}, std::size_t{2} * 1024 * 1024 + 5}) {
        std::string plain(length, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(plain.data()), static_cast<int>(plain.size()));
        const std::string cipher = Des3EncryptPadded(*keys, plain);

        unsigned char key[16];
        std::copy(keys->k1.begin(), keys->k1.end(), key);
        std::copy(keys->k2.begin(), keys->k2.end(), key + 8);
        std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
        ASSERT_EQ(1, EVP_DecryptInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key, nullptr));
        // OpenSSL's padding stays on here, so it checks and strips the n-bytes-of-n padding; one
        // block of spare room covers the final call, and opened is cut to n plus last bytes.
        std::string opened(cipher.size() + 8, '\0');
        int n = 0, last = 0;
        ASSERT_EQ(1, EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(opened.data()), &n,
                                       reinterpret_cast<const unsigned char*>(cipher.data()),
                                       static_cast<int>(cipher.size())));
        ASSERT_EQ(1, EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(opened.data()) + n, &last));
        opened.resize(static_cast<std::size_t>(n) + static_cast<std::size_t>(last));
        EXPECT_TRUE(opened == plain) << length;

        const auto back = Des3DecryptBlocks(*keys, cipher);
        ASSERT_TRUE(back);
        // The code's own decryption keeps the padding, so only the first plain.size() bytes are
        // compared.
        EXPECT_TRUE(back->substr(0, plain.size()) == plain) << length;
    }
}

// Many blocks at once, at each vector width this processor has: each block comes out as the
// per-block cipher makes it, with random keys, in both directions, for runs of whole batches
// with blocks left over.
TEST(TripleDes, BitslicedBlocksMatchThePerBlockCipher)
{
    using Width = std::size_t (*)(const Des3Context&, unsigned char*, std::size_t, int);
    // Each entry pairs a lane count with its function; a batch is 64 blocks per lane, so 2, 4 and
    // 8 lanes take 128, 256 and 512 blocks at a time.
    const std::pair<int, Width> widths[] = {
        {2, Des3CryptBitsliced2}, {4, Des3CryptBitsliced4}, {8, Des3CryptBitsliced8}};
    int tried = 0;
    for (const auto& [lanes, crypt] : widths) {
        // Widths the processor lacks are skipped; the final EXPECT_GT requires that at least one
        // was tried.
        if (!Des3BitslicedWidthAvailable(lanes))
            continue;
        ++tried;
        const std::size_t batch = 64 * static_cast<std::size_t>(lanes);
        // One block short of a batch (done must be 0), exactly one batch, and three batches with 5
        // over. With 2 lanes, 389 blocks give done = 384, and the last 5 are finished per block.
        for (const std::size_t count : {batch - 1, batch, 3 * batch + 5}) {
            for (int mode : {0, 1}) {
                Block k1, k2;
                RAND_bytes(k1.data(), 8);
                RAND_bytes(k2.data(), 8);
                Des3Context context;
                Des3SetKey2(context, k1.data(), k2.data());
                std::vector<unsigned char> blocks(8 * count);
                RAND_bytes(blocks.data(), static_cast<int>(blocks.size()));
                // expected is built block by block, in place, with the per-block cipher.
                std::vector<unsigned char> expected = blocks;
                for (std::size_t k = 0; k < count; ++k)
                    Des3CryptBlock(context, expected.data() + 8 * k, expected.data() + 8 * k, mode);
                // The bitsliced call works in place and returns how many leading blocks it did,
                // which the assertion requires to be whole batches; the rest are finished per
                // block before the comparison.
                const std::size_t done = crypt(context, blocks.data(), count, mode);
                ASSERT_EQ(count / batch * batch, done) << lanes << " " << count;
                for (std::size_t k = done; k < count; ++k)
                    Des3CryptBlock(context, blocks.data() + 8 * k, blocks.data() + 8 * k, mode);
                EXPECT_TRUE(blocks == expected) << lanes << " lanes, " << count << " blocks, mode " << mode;
            }
        }
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
