/*
 * Tests BuildChannelAuthorization and BuildChannelAuthorizationAt, which read the channel user,
 * password, signature setting and a password-protected PKCS#12 bundle from ConfigData and return
 * one base64 value. Decoded, that value has five colon-separated fields: user, password, signature
 * setting, the time in milliseconds, and a base64 RSA signature over the first four fields joined
 * without separators. A wrong bundle password, a key that is not RSA, and data that is not a
 * bundle each give an empty string, and some of these also write a log line or stderr text. Most
 * tests share one suite-wide bundle; the others make their own.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "app/gallery/installation/TestInstallation.h"
#include "core/Base64.h"
#include "core/ConfigData.h"
#include "service/ChannelAuthorization.h"
#include "service/RestClientContext.h"
#include "tests/support/service/ChannelBundle.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"

namespace {

// A fixed 344-character filler, stored as the signature setting and expected back verbatim as the
// third field and inside the signed text.
const std::string kSignature(344, 'S');

// The bundle and its password are passed separately, so a mismatched password can be tried against
// the same bundle.
ConfigData SettingsWith(const ChannelBundle& bundle, const std::string& password)
{
    ConfigData settings;
    settings.restAPI.channel_username = "externalRP";
    settings.restAPI.channel_userpw = "12345678";
    settings.restAPI.channel_sig = kSignature;
    settings.restAPI.channel_p12_data = bundle.base64;
    settings.restAPI.channel_p12_pw = password;
    return settings;
}

// Cuts the text at every separator and keeps empty fields: an empty text gives one empty field,
// and "a:b:" gives "a", "b" and "".
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

class ChannelValue : public testing::Test {
protected:
    // One bundle with password 12345678 is made for the whole suite and freed after its last test,
    // and it is read through m_modern.
    static void SetUpTestSuite() { m_modern = new ChannelBundle(ChannelBundle::Make("12345678")); }
    static void TearDownTestSuite()
    {
        delete m_modern;
        m_modern = nullptr;
    }
    static ChannelBundle* m_modern;
};
ChannelBundle* ChannelValue::m_modern = nullptr;

TEST_F(ChannelValue, FiveFieldsWithAVerifyingSignatureInLinesOf72)
{
    const ConfigData settings = SettingsWith(*m_modern, "12345678");
    const std::string value = BuildChannelAuthorizationAt(settings, 1700000000);
    ASSERT_FALSE(value.empty());
    // The outer base64 has no line breaks, unlike the signature inside it.
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);

    const auto decoded = Base64DecodeBuffer(value);
    ASSERT_TRUE(decoded);
    const auto fields = Split(*decoded, ':');
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "externalRP");
    EXPECT_EQ(fields[1], "12345678");
    EXPECT_EQ(fields[2], kSignature);
    // 1700000000 seconds become 1700000000000, which is the seconds with three zeros appended.
    EXPECT_EQ(fields[3], "1700000000000");

    // A 2048-bit signature: four lines of 72 characters and one of 56, each ending in LF.
    const std::string& text = fields[4];
    // 256 signature bytes give 344 base64 characters; 4 × 72 + 56 = 344, and the five LFs bring
    // the total to 349.
    ASSERT_EQ(text.size(), 349u);
    const auto lines = Split(text, '\n');
    // The final LF makes Split return an empty sixth piece, which is checked below.
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].size(), 72u) << i;
    EXPECT_EQ(lines[4].size(), 56u);
    EXPECT_EQ(lines[5], "");

    // The decoder accepts the embedded line breaks and gives back the raw signature bytes.
    const auto signature = Base64DecodeBuffer(text);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(m_modern->Verifies("externalRP12345678" + kSignature + "1700000000000", *signature));
    // A stamp one second later does not verify, so the stamp is part of the signed text.
    EXPECT_FALSE(m_modern->Verifies("externalRP12345678" + kSignature + "1700000001000", *signature));
}

TEST_F(ChannelValue, StampIsTheSigned32BitSecondsWithThreeZeros)
{
    const ConfigData settings = SettingsWith(*m_modern, "12345678");
    const auto fields = Split(*Base64DecodeBuffer(BuildChannelAuthorizationAt(settings, 59)), ':');
    EXPECT_EQ(fields[3], "59000");
}

TEST_F(ChannelValue, EqualForTwoCallsInTheSameSecond)
{
    const ConfigData settings = SettingsWith(*m_modern, "12345678");
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The time is read before and after both calls. If it moved, the two values may carry
        // different stamps, so that attempt is discarded, up to five times.
        const std::time_t before = std::time(nullptr);
        const std::string first = BuildChannelAuthorization(settings);
        const std::string second = BuildChannelAuthorization(settings);
        if (std::time(nullptr) != before)
            continue;  // crossed a second boundary; try again
        EXPECT_FALSE(first.empty());
        // Equal values within one second show that nothing in the result changes from call to call
        // at that resolution.
        EXPECT_EQ(first, second);
        return;
    }
    FAIL() << "never stayed within one second";
}

TEST_F(ChannelValue, WrongBundlePasswordGivesEmptyValueLogAndErrorQueue)
{
    const LogTail log;
    const ConfigData settings = SettingsWith(*m_modern, "87654321");
    // Stderr is captured so the library's error text can be inspected instead of printed.
    testing::internal::CaptureStderr();
    const std::string value = BuildChannelAuthorization(settings);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, "");
    EXPECT_TRUE(log.Contains("Error parsing PKCS#12 file \r\n")) << log.Text();
    EXPECT_NE(errors.find("error:"), std::string::npos) << errors;

    RestClientContext context;
    context.channelAuthorization = value;
    // A failed build leaves an empty value, which ChannelAuthorizationValue still turns into the
    // bare prefix.
    EXPECT_EQ(context.ChannelAuthorizationValue(), u"SSL2 ");
}

TEST_F(ChannelValue, BundleWithLegacyAlgorithmsWorks)
{
    // Uses a 1024-bit key in the legacy kind of bundle.
    const ChannelBundle legacy = ChannelBundle::Make("12345678", ChannelBundle::Kind::Legacy, 1024);
    const ConfigData settings = SettingsWith(legacy, "12345678");
    const auto fields = Split(*Base64DecodeBuffer(BuildChannelAuthorizationAt(settings, 1700000000)), ':');
    ASSERT_EQ(fields.size(), 5u);
    // A 1024-bit signature: 172 characters as 72 + 72 + 28, each line ending in LF.
    EXPECT_EQ(fields[4].size(), 175u);
    EXPECT_EQ(fields[4][72], '\n');
    EXPECT_EQ(fields[4][145], '\n');
    EXPECT_EQ(fields[4].back(), '\n');
    EXPECT_TRUE(legacy.Verifies("externalRP12345678" + kSignature + "1700000000000", *Base64DecodeBuffer(fields[4])));
}

TEST_F(ChannelValue, KeyThatIsNotRsaGivesEmptyValue)
{
    const LogTail log;
    const ChannelBundle ec = ChannelBundle::Make("12345678", ChannelBundle::Kind::EllipticCurve);
    EXPECT_EQ(BuildChannelAuthorization(SettingsWith(ec, "12345678")), "");
    // The failure is reported with the RSA_sign log line.
    EXPECT_TRUE(log.Contains("RSA_sign Error\r\n")) << log.Text();
}

TEST_F(ChannelValue, FreshSettingsSignWithTheInstallationsChannelDefaults)
{
    const TestInstallation& installation = TheTestInstallation();
    const ConfigData settings;
    // A default ConfigData already carries a bundle, so no channel setting is assigned before
    // signing.
    ASSERT_FALSE(settings.restAPI.channel_p12_data.empty());
    const auto fields = Split(*Base64DecodeBuffer(BuildChannelAuthorizationAt(settings, 1700000000)), ':');
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "externalRP");
    EXPECT_EQ(fields[1], installation.ChannelPassword());
    EXPECT_EQ(fields[2], installation.ChannelSignature());
    EXPECT_EQ(fields[3], "1700000000000");
    // 349 is the length of the field for a 2048-bit signature, as worked out in the first test.
    EXPECT_EQ(fields[4].size(), 349u);
}

TEST_F(ChannelValue, BundleThatIsNotPkcs12GivesEmptyValue)
{
    ConfigData settings = SettingsWith(*m_modern, "12345678");
    // The three inputs are empty data, characters outside base64, and base64 text that is not a
    // bundle; each must give an empty value.
    for (const std::string data : {"", "!!!!", "bm90IGEgYnVuZGxl"}) {
        settings.restAPI.channel_p12_data = data;
        testing::internal::CaptureStderr();
        EXPECT_EQ(BuildChannelAuthorization(settings), "") << data;
        // The captured stderr is dropped, which keeps the expected error text out of the test
        // output.
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
