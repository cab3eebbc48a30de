/*
 * Checks that AppMessageBox hands each request to the installed presenter and returns its answer.
 * The fixture sets up a test installation with English and Vietnamese language sources holding the
 * button texts, and a MessageBoxRecorder that captures requests and answers with a set value. The
 * tests cover the style flags added to a request, button texts picked by the stored language
 * (English when the settings file cannot be read), the single line break put into long texts, the
 * logged fallback without a presenter, and what installing a presenter returns.
 */
#include "core/AppMessageBox.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "tests/support/seams/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

TestInstallation::Options Fixture()
{
    TestInstallation::Options o;
    // Entries 36, 50 and 84 hold the Yes, Cancel and OK texts; the expected maps below show that
    // the No button takes the Cancel entry.
    o.englishSource = "36=Yes\n50=Cancel\n84=OK\n";
    o.vietnameseSource = "36=Có\n50=Hủy\n84=Đồng ý\n";
    return o;
}

class AppMessageBoxTest : public ::testing::Test {
protected:
    // A test that sets no answer of its own gets IDOK.
    AppMessageBoxTest() { recorder.AnswerAlways(IDOK); }

    TestInstallation installation{Fixture()};
    MessageBoxRecorder recorder;
};

TEST_F(AppMessageBoxTest, HandsTheRequestToThePresenter)
{
    recorder.AnswerAlways(IDNO);
    EXPECT_EQ(IDNO, AppMessageBox(u"Quit?", u"Confirm", MB_YESNO | MB_ICONQUESTION));
    ASSERT_EQ(1u, recorder.Count());
    const MessageBoxRequest r = recorder.Boxes()[0];
    EXPECT_EQ(u"Quit?", r.text);
    EXPECT_EQ(u"Confirm", r.caption);
    // The request carries the caller's flags plus MB_TOPMOST and PPMB_NOSOUND.
    EXPECT_EQ(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | PPMB_NOSOUND, r.style);
    const std::map<int, std::u16string> english = {
        {IDOK, u"OK"}, {IDCANCEL, u"Cancel"}, {IDYES, u"Yes"}, {IDNO, u"Cancel"}};
    EXPECT_EQ(english, r.buttonTexts);
}

TEST_F(AppMessageBoxTest, ButtonsFollowTheStoredLanguage)
{
    ConfigData config;
    // 1066 picks the Vietnamese source; Save writes the installation's settings file, which
    // AppMessageBox reads for every box.
    config.langId = 1066;
    ASSERT_TRUE(config.Save());
    AppMessageBox(u"x", u"y", MB_YESNO);
    ASSERT_EQ(1u, recorder.Count());
    const std::map<int, std::u16string> vietnamese = {
        {IDOK, u"Đồng ý"}, {IDCANCEL, u"Hủy"}, {IDYES, u"Có"}, {IDNO, u"Hủy"}};
    EXPECT_EQ(vietnamese, recorder.Boxes()[0].buttonTexts);
}

TEST_F(AppMessageBoxTest, UnreadableSettingsMeanEnglishButtons)
{
    // Bytes that cannot be decoded as settings do not stop the box; the buttons fall back to
    // English.
    std::ofstream(installation.SettingsFile(), std::ios::binary) << "damaged";
    AppMessageBox(u"x", u"y", MB_OK);
    ASSERT_EQ(1u, recorder.Count());
    EXPECT_EQ(u"OK", recorder.Boxes()[0].buttonTexts.at(IDOK));
}

TEST(MessageBoxText, BreaksOnceAfterTheFirstSpaceFromIndex70)
{
    std::u16string hundred(100, u'a');
    // The break goes after the first space at index 70 or later: here the space at 72 gets "<br>"
    // at 73, and the one at 90 gets none. With 71 characters the space at 70 puts the break at the
    // end, while spaces only below 70, a 70-character text or an empty one stay unchanged.
    hundred[65] = hundred[72] = hundred[90] = u' ';
    std::u16string expected = hundred;
    expected.insert(73, u"<br>");

    std::u16string seventyOne(71, u'b');
    seventyOne[70] = u' ';

    std::u16string spacesEarly(90, u'c');
    spacesEarly[10] = spacesEarly[69] = u' ';

    std::u16string exactly70(70, u'd');
    exactly70[30] = u' ';

    struct Case {
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {hundred, expected}, {seventyOne, seventyOne + u"<br>"}, {spacesEarly, spacesEarly}, {exactly70, exactly70},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, BreakLongMessageText(c.text)) << c.text.size();
}

TEST(MessageBoxWithoutPresenter, LogsAndAnswersTheDefaultButton)
{
    TestInstallation installation(Fixture());
    // With no presenter the answer is the default button: the first without MB_DEFBUTTON, IDNO or
    // IDCANCEL for MB_DEFBUTTON2, and IDOK when MB_DEFBUTTON3 names a button MB_OK lacks.
    InstallMessageBoxPresenter({});
    struct Case {
        unsigned style;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, AppMessageBox(u"Không kết nối được", u"Lỗi", c.style)) << c.style;

    const std::string logs = installation.LogText();
    EXPECT_NE(std::string::npos, logs.find("Lỗi"));
    EXPECT_NE(std::string::npos, logs.find("Không kết nối được"));
}

TEST(MessageBoxPresenter, InstallReturnsTheReplacedPresenter)
{
    InstallMessageBoxPresenter([](const MessageBoxRequest&) { return 11; });
    auto previous = InstallMessageBoxPresenter([](const MessageBoxRequest&) { return 22; });
    ASSERT_TRUE(previous);
    EXPECT_EQ(11, previous(MessageBoxRequest{}));
    // An empty presenter leaves none installed for later tests.
    InstallMessageBoxPresenter({});
}

}  // namespace
