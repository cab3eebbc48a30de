// The Test command of the service settings: the checks before any request and the trial
// relying-party sign-in against the local service.
#include <gtest/gtest.h>

#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "core/TextKeys.h"
#include "signin/SettingTest.h"
#include "tests/support/service/ServiceTestSupport.h"

namespace {

TEST(SettingTestTest, BlankFieldsAndABadKeyStoreAreRefusedBeforeAnyRequest)
{
    // The saved demo settings pass every check, so each case below differs from a passing record
    // in one field.
    const ConfigData good = SaveServiceSettings();
    EXPECT_EQ(CheckSettingTestValues(good), std::nullopt);

    ConfigData blank = good;
    // A URL of spaces only counts as blank, as does an empty key-store password.
    blank.restAPI.service_url = u"  ";
    EXPECT_EQ(CheckSettingTestValues(blank), kErrorFillAllFields);
    blank = good;
    blank.restAPI.channel_p12_pw = "";
    EXPECT_EQ(CheckSettingTestValues(blank), kErrorFillAllFields);

    ConfigData wrongPassword = good;
    // Filled but wrong: a password that does not open the key store fails before any request, and
    // so does data that will not open as a key store.
    wrongPassword.restAPI.channel_p12_pw = "00000000";
    EXPECT_EQ(CheckSettingTestValues(wrongPassword), kErrorKeyStoreInvalid);
    ConfigData notAKeyStore = good;
    notAKeyStore.restAPI.channel_p12_data = "bm90IGEga2V5IHN0b3Jl";
    EXPECT_EQ(CheckSettingTestValues(notAKeyStore), kErrorKeyStoreInvalid);
}

TEST(SettingTestTest, TheServiceAcceptingTheChannelSaysTheSettingsWork)
{
    ResetSharedService();
    ConfigData record = SaveServiceSettings();
    SeamRecorder recorder;
    // The trial ends in exactly one box, which states the result.
    RunSettingTest(record, kLangEnglish);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, En(kTextConnectionTestPassed));
    EXPECT_EQ(recorder.Boxes()[0].caption, En(kCaptionSuccess));

    recorder.Clear();
    // A channel signature the service refuses turns the same command into a single error box with
    // the error icon.
    record.restAPI.channel_sig = "refused";
    RunSettingTest(record, kLangEnglish);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].caption, En(kCaptionError));
    EXPECT_EQ(recorder.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace
