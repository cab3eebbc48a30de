/*
 * Tests the values that describe the client machine and parts of requests: the version-name table,
 * adapter choice and MAC formatting, user-type names, hash identifiers by digest length,
 * verification codes and the user-agent JSON. Tests that read the live machine check only the
 * shape of the result or agreement with the platform helpers, because their values depend on the
 * host.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>

#include "core/TextConversion.h"
#include "platform/ComputerName.h"
#include "platform/OsRelease.h"
#include "service/ClientDescription.h"

namespace {

// One table row: the version numbers, the product type and the expected name.
struct VersionCase {
    unsigned major, minor, productType;
    const char* expected;
};

class WindowsVersionNames : public testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersionNames, Table)
{
    const auto& c = GetParam();
    EXPECT_EQ(WindowsVersionNameFor(c.major, c.minor, c.productType), c.expected);
}

// Product type 1 gives the desktop names and any other type in these rows gives a server name.
// 10.5 and 6.7 show the minor number is not read for those rows. 5.2 gives XP SP2 for both types,
// and 5.0 leaves a trailing blank. Unknown pairs such as 11.2 or 4.10 fall back to major.minor.
INSTANTIATE_TEST_SUITE_P(
    Versions, WindowsVersionNames,
    testing::Values(VersionCase{10, 0, 1, "Windows 10"}, VersionCase{10, 0, 3, "Windows Server 2016"},
                    VersionCase{10, 5, 2, "Windows Server 2016"}, VersionCase{6, 3, 1, "Windows 8.1"},
                    VersionCase{6, 3, 3, "Windows Server 2012 R2"}, VersionCase{6, 2, 1, "Windows 8"},
                    VersionCase{6, 2, 2, "Windows Server 2012"}, VersionCase{6, 1, 1, "Windows 7"},
                    VersionCase{6, 1, 3, "Windows Server 2008 R2"}, VersionCase{6, 0, 1, "Windows Vista"},
                    VersionCase{6, 7, 3, "Windows Server 2008"}, VersionCase{5, 2, 1, "Windows XP SP2"},
                    VersionCase{5, 2, 3, "Windows XP SP2"}, VersionCase{5, 1, 1, "Windows XP"},
                    VersionCase{5, 0, 1, "Windows "}, VersionCase{11, 2, 1, "Windows 11.2"},
                    VersionCase{4, 10, 3, "Windows 4.10"}));

NetworkAdapter Adapter(const char* name, unsigned char last, const char* gateway)
{
    NetworkAdapter adapter;
    adapter.name = name;
    adapter.address = {0x02, 0xAB, 0x00, 0x00, 0x00, last, 0x77, 0x88};
    adapter.addressLength = 6;
    adapter.gateway = gateway;
    return adapter;
}

TEST(PrimaryAdapter, FirstWithAGatewayElseTheLast)
{
    // An empty list gives a null pointer.
    EXPECT_EQ(SelectPrimaryAdapter({}), nullptr);

    const std::vector<NetworkAdapter> second = {Adapter("a", 1, "0.0.0.0"), Adapter("b", 2, "192.0.2.1"),
                                                Adapter("c", 3, "10.0.0.1")};
    EXPECT_EQ(SelectPrimaryAdapter(second)->name, "b");

    const std::vector<NetworkAdapter> none = {Adapter("a", 1, "0.0.0.0"), Adapter("b", 2, "0.0.0.0")};
    // With no usable gateway, the last adapter is chosen, not the first.
    EXPECT_EQ(SelectPrimaryAdapter(none)->name, "b");

    const std::vector<NetworkAdapter> one = {Adapter("only", 9, "0.0.0.0")};
    EXPECT_EQ(SelectPrimaryAdapter(one)->name, "only");
}

TEST(MacAddress, SixBytesUpperCaseWithoutSeparators)
{
    const std::array<unsigned char, 8> bytes = {0x00, 0x1a, 0xFF, 0x0b, 0xc0, 0x09, 0xEE, 0xEE};
    // Only the first six bytes are printed, each as two upper-case hex digits with a leading zero
    // kept, so 0x0b becomes 0B and the trailing EE bytes are dropped.
    EXPECT_EQ(FormatMacAddress(bytes.data()), "001AFF0BC009");
}

TEST(MacAddress, PrimaryOfThisMachineIsTwelveHexDigitsOrEmpty)
{
    const std::string mac = GetPrimaryMacAddress();
    // An empty result means no adapter was found, so the test is skipped rather than failed.
    if (mac.empty())
        GTEST_SKIP() << "no adapter";
    EXPECT_EQ(mac.size(), 12u);
    EXPECT_EQ(mac.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(UserTypes, IndexTable)
{
    const std::vector<std::u16string> expected = {
        u"USERNAME",    u"PERSONAL-ID", u"PASSPORT-ID", u"CITIZEN-IDENTITY-CARD",
        u"BUDGET-CODE", u"TAX-CODE",    u"USERNAME",    u"USERNAME"};
    // Index 6 and a value near the top of unsigned both fall back to USERNAME.
    const std::vector<unsigned> indexes = {0, 1, 2, 3, 4, 5, 6, 4000000000u};
    for (std::size_t i = 0; i < indexes.size(); ++i)
        EXPECT_EQ(UserTypeName(indexes[i]), expected[i]) << indexes[i];
}

TEST(HashAlgorithms, IdentifierByDigestLength)
{
    EXPECT_EQ(HashAlgorithmOid(20), u"1.3.14.3.2.26");
    EXPECT_EQ(HashAlgorithmOid(32), u"2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(HashAlgorithmOid(48), u"2.16.840.1.101.3.4.2.2");
    EXPECT_EQ(HashAlgorithmOid(64), u"2.16.840.1.101.3.4.2.3");
    // Lengths other than 32, 48 and 64, including 0, give the same identifier as 20.
    EXPECT_EQ(HashAlgorithmOid(28), u"1.3.14.3.2.26");
    EXPECT_EQ(HashAlgorithmOid(0), u"1.3.14.3.2.26");
}

TEST(VerificationCodes, FirstTwoAndLastTwoBytesOfSha256)
{
    // SHA-256 of 32 zero bytes is 66687aad...0d5f2925.
    const std::array<unsigned char, 32> zeros{};
    // The code is the first two and last two digest bytes in hex, with a dash between the pairs.
    EXPECT_EQ(VerificationCode(zeros.data(), 32), u"6668-2925");
    // A null pointer or a zero length gives an empty code instead of a hash.
    EXPECT_EQ(VerificationCode(nullptr, 32), u"");
    EXPECT_EQ(VerificationCode(zeros.data(), 0), u"");
}

TEST(UserAgent, ThreeMembersSortedAndCompact)
{
    // The members are sorted by key with no spaces, and each value comes from a platform helper.
    const std::string expected = "{\"COMPUTER NAME\":\"" + GetHostComputerName() + "\",\"MAC\":\""
                                 + GetPrimaryMacAddress() + "\",\"OS\":\"" + GetOsDisplayName() + "\"}";
    EXPECT_EQ(WideToUtf8(BuildUserAgent()), expected);
    // On this platform the version name equals the OS display name.
    EXPECT_EQ(WideToUtf8(GetWindowsVersionName()), GetOsDisplayName());
}

}  // namespace
