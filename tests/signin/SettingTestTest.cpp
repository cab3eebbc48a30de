// The Test command of the service settings: the checks before any request and the trial
// relying-party sign-in against the local service.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "SignInTestSupport.h"
#include "core/AppMessageBox.h"
#include "signin/SettingTest.h"

namespace {

TEST(SettingTestTest, BlankFieldsAndABadKeyStoreAreRefusedBeforeAnyRequest)
{
    const ConfigData good = SaveServiceSettings();
    EXPECT_EQ(CheckSettingTestValues(good), std::nullopt);

    ConfigData blank = good;
    blank.restAPI.service_url = u"  ";
    EXPECT_EQ(CheckSettingTestValues(blank), u"289=");
    blank = good;
    blank.restAPI.channel_p12_pw = "";
    EXPECT_EQ(CheckSettingTestValues(blank), u"289=");

    ConfigData wrongPassword = good;
    wrongPassword.restAPI.channel_p12_pw = "00000000";
    EXPECT_EQ(CheckSettingTestValues(wrongPassword), u"290=");
    ConfigData notAKeyStore = good;
    notAKeyStore.restAPI.channel_p12_data = "bm90IGEga2V5IHN0b3Jl";
    EXPECT_EQ(CheckSettingTestValues(notAKeyStore), u"290=");
}

TEST(SettingTestTest, TheServiceAcceptingTheChannelSaysTheSettingsWork)
{
    ResetSharedService();
    ConfigData record = SaveServiceSettings();
    SeamRecorder recorder;
    RunSettingTest(record, kLangEnglish);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, En(u"288="));
    EXPECT_EQ(recorder.Boxes()[0].caption, En(u"92="));

    recorder.Clear();
    record.restAPI.channel_sig = "refused";
    RunSettingTest(record, kLangEnglish);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].caption, En(u"91="));
    EXPECT_EQ(recorder.Boxes()[0].style & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace
