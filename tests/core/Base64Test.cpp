/*
 * Checks the Base64 functions against OpenSSL's encoder and against fixed cases. Base64Encode must
 * match EVP_EncodeBlock, and Base64Decode must decode the longest valid prefix. Base64EncodeBuffer
 * must split its output into newline-ended lines, Base64DecodeBuffer must decode leniently or
 * return nullopt, and Base64AlphabetIndex must map characters to their alphabet positions. Random
 * inputs of 0 to 69 bytes cover every padding remainder many times.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

namespace {

std::string RandomBytes(size_t n)
{
    std::string s(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n));
    return s;
}

// OpenSSL's encoder as the reference for the plain encoding.
std::string OpenSslBase64(const std::string& bytes)
{
    // EVP_EncodeBlock writes four characters per started group of three bytes plus a terminating
    // NUL, so 4 bytes need 4*2+1 = 9; its return value excludes the NUL, which the resize drops.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(Base64, EncodeMatchesOpenSslAndDecodeInverts)
{
    for (size_t n = 0; n < 70; ++n) {
        const std::string bytes = RandomBytes(n);
        const std::string text = Base64Encode(bytes);
        ASSERT_EQ(OpenSslBase64(bytes), text) << n;
        ASSERT_EQ(bytes, Base64Decode(text)) << n;
        const auto lenient = Base64DecodeBuffer(text);
        // Empty input decodes strictly to an empty string, but the lenient decoder gives no value
        // for it.
        if (n == 0) {
            EXPECT_FALSE(lenient);
        } else {
            ASSERT_TRUE(lenient) << n;
            EXPECT_EQ(bytes, *lenient) << n;
        }
    }
}

TEST(Base64, StrictPrefixDecoding)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The strict decoder keeps the bytes decoded before the first character that breaks a group:
    // "TW=uTWFu" keeps one byte, and a trailing 2 or 3 characters give 1 or 2 bytes while a lone
    // one gives none.
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},  // same bytes without the padding
        {"TQ==", "M"},
        {"TQ", "M"},
        {"T", ""},  // a single leftover character gives nothing
        {"TWFuTWFu", "ManMan"},
        {"TWFu\nTWFu", "Man"},  // stops at the line break
        {"TWFu TWFu", "Man"},
        {"TWFu*TWFu", "Man"},
        {"TW=uTWFu", "M"},         // stops at the first "="
        {"TWFuTW*uTWFu", "ManM"},  // ... or other character inside a later group
        {"TWFuTWF", "ManMa"},
        {"TWFuTWFuT", "ManMan"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Base64Decode(c.text)) << c.text;
}

TEST(Base64, BufferEncodingBreaksLinesAfter72Characters)
{
    // 54 bytes encode to exactly 72 characters, one line plus its newline (73); 55 bytes give 76,
    // split after 72. Empty input gives an engaged empty string.
    const std::string b54(54, '\xAB');
    const auto one = Base64EncodeBuffer(b54);
    ASSERT_TRUE(one);
    EXPECT_EQ(73u, one->size());
    EXPECT_EQ(Base64Encode(b54) + "\n", *one);

    const std::string b55(55, '\xAB');
    const auto two = Base64EncodeBuffer(b55);
    ASSERT_TRUE(two);
    const std::string flat = Base64Encode(b55);
    ASSERT_EQ(76u, flat.size());
    EXPECT_EQ(flat.substr(0, 72) + "\n" + flat.substr(72) + "\n", *two);

    const auto empty = Base64EncodeBuffer("", 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ("", *empty);
}

TEST(Base64, LenientBufferDecoding)
{
    const std::string bytes = RandomBytes(200);
    const auto lines = Base64EncodeBuffer(bytes);
    ASSERT_TRUE(lines);
    ASSERT_NE(std::string::npos, lines->find('\n'));
    EXPECT_EQ(bytes, Base64DecodeBuffer(*lines).value());
    std::string crlf;
    // Each newline becomes CR, LF and a space; the lenient decoder must skip all three.
    for (const char c : *lines)
        crlf += c == '\n' ? std::string("\r\n ") : std::string(1, c);
    EXPECT_EQ(bytes, Base64DecodeBuffer(crlf).value());

    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // Here the text must be whole groups of four after whitespace is dropped, with at most two "="
    // ending a group; text with no characters gives nullopt.
    const Case cases[] = {
        {"TQ==", std::string("M")},                                      // a group ending in "==" gives one byte
        {"TWE=", std::string("Ma")},    {"TQ==TWFu", std::string("M")},  // decoding stops after the padded group
        {"TW=Fu", std::nullopt},                                         // "=" inside, count 5: not a multiple of 4
        {"TWFuT", std::nullopt},        {"", std::nullopt},
        {"\n\n", std::nullopt},         {"T===", std::nullopt},  // more than two "=" in a group
        {"TW\nFu", std::string("Man")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Base64DecodeBuffer(c.text)) << c.text;
}

TEST(Base64, AlphabetIndex)
{
    EXPECT_EQ(0, Base64AlphabetIndex('A'));
    EXPECT_EQ(26, Base64AlphabetIndex('a'));
    EXPECT_EQ(52, Base64AlphabetIndex('0'));
    EXPECT_EQ(62, Base64AlphabetIndex('+'));
    EXPECT_EQ(63, Base64AlphabetIndex('/'));
    EXPECT_EQ(-1, Base64AlphabetIndex('='));
    EXPECT_EQ(-1, Base64AlphabetIndex('-'));
    // A byte above 0x7F is outside the alphabet even where char is signed.
    EXPECT_EQ(-1, Base64AlphabetIndex('\xC3'));
}

}  // namespace
