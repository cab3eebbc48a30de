// The approval challenge: every value once in a new order, and only its start hashed.
#include <gtest/gtest.h>

#include <set>

#include <openssl/sha.h>

#include "signin/WenmoApproval.h"

namespace {

// Seventeen two-character values make 34 characters, and getting 17 entries back from the set
// shows that no value repeats.
TEST(ApprovalChallengeTest, HoldsEachValueOnceInANewOrder)
{
    std::set<std::u16string> seen;
    for (int run = 0; run < 20; ++run) {
        const std::u16string challenge = MakeApprovalChallenge();
        ASSERT_EQ(challenge.size(), 34u);
        std::set<std::u16string> values;
        for (std::size_t i = 0; i < challenge.size(); i += 2)
            values.insert(challenge.substr(i, 2));
        EXPECT_EQ(values.size(), 17u);
        // With 17 distinct hex pairs, the smallest being 00 and the largest 10, the pairs can only
        // be 00 through 10, each once.
        EXPECT_EQ(*values.begin(), u"00");
        EXPECT_EQ(*values.rbegin(), u"10");
        seen.insert(challenge);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(ApprovalChallengeTest, AppendsToTheTextAlreadyThere)
{
    char16_t buffer[64] = u"ab";
    // The buffer already holds "ab", so the 6 new characters must follow it and the buffer needs
    // room past its current end.
    AppendRandomHexString(buffer, 4);
    EXPECT_EQ(std::u16string(buffer).size(), 2u + 6u);
    EXPECT_EQ(std::u16string(buffer).substr(0, 2), u"ab");
}

TEST(ApprovalChallengeTest, DigestCoversTheFirstSixteenCharactersAsUtf16)
{
    const std::u16string a = u"0a0b0c0d0e0f1000010203040506070809";
    std::u16string b = a;
    b[20] = u'f';  // beyond the first 16 characters
    EXPECT_EQ(ChallengeDigest(a), ChallengeDigest(b));
    b[15] = u'f';
    EXPECT_NE(ChallengeDigest(a), ChallengeDigest(b));

    unsigned char bytes[32];
    // Each ASCII hex character of the first 16 is laid out as UTF-16 little-endian, its byte then
    // a zero byte, which gives 32 bytes for SHA-256.
    for (std::size_t i = 0; i < 16; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(a[i]);
        bytes[2 * i + 1] = 0;
    }
    std::array<unsigned char, 32> expected{};
    SHA256(bytes, sizeof bytes, expected.data());
    EXPECT_EQ(ChallengeDigest(a), expected);
}

}  // namespace
