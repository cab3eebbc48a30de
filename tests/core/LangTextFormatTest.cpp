/*
 * Checks how placeholders in language texts are filled. FormatLangNumbers puts up to two numbers
 * into %d and %i in the order they appear. FormatLangName puts one name into the first %s, with
 * '<' doubled and '&' written as '&<>'. LangTextWithNumbers and LangTextWithName do the same with
 * texts looked up in the installed language files. In every case "%%" stands for one percent sign
 * and never opens a placeholder, and a placeholder left without a value stays as written. The
 * language file test resets the text cache before each lookup, because the first language loaded
 * stays in force.
 */
#include "core/LangTextFormat.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table row: a template, the numbers to put into it (the code uses at most the first two) and
// the text expected after filling.
struct NumbersCase {
    std::u16string_view text;
    std::vector<long long> numbers;
    std::u16string_view expected;
};

// Turns the vector into the braced list that FormatLangNumbers takes; with two or more numbers
// only the first two are passed.
std::u16string Fill(const NumbersCase& c)
{
    switch (c.numbers.size()) {
    case 0: return FormatLangNumbers(c.text, {});
    case 1: return FormatLangNumbers(c.text, {c.numbers[0]});
    default: return FormatLangNumbers(c.text, {c.numbers[0], c.numbers[1]});
    }
}

TEST(LangTextFormatTest, NumbersFillTheirPlaceholdersInOrder)
{
    // 9000000000 is above the 32-bit range, so numbers are filled as 64-bit values. In "%%%d" with
    // 4, the first two units give one '%' and the third opens %d, which gives "%4".
    const NumbersCase cases[] = {
        {u"From %d to %d characters.", {8, 32}, u"From 8 to 32 characters."},
        {u"%i left, %d tried", {2, 3}, u"2 left, 3 tried"},
        {u"Locked for %d minutes.", {-5}, u"Locked for -5 minutes."},
        {u"At most %d.", {9000000000LL}, u"At most 9000000000."},
        {u"%d%d", {1, 2}, u"12"},
        // A placeholder without a number left, a name's and an unknown one stay as they are.
        {u"left %d of %d, name %s, %d", {2, 5}, u"left 2 of 5, name %s, %d"},
        {u"%x and %d", {7}, u"%x and 7"},
        {u"Error", {1}, u"Error"},
        {u"", {1}, u""},
        // "%%" is a percent sign: written once, and never the start of a placeholder.
        {u"100%% of %d", {7}, u"100% of 7"},
        {u"%%d stays, %d fills", {3}, u"%d stays, 3 fills"},
        {u"%%%d", {4}, u"%4"},
        {u"a lone % and a last %", {1}, u"a lone % and a last %"},
    };
    // The template, converted to UTF-8, names the failing row in the test output.
    for (const NumbersCase& c : cases)
        EXPECT_EQ(Fill(c), c.expected) << WideToUtf8(std::u16string(c.text));
}

TEST(LangTextFormatTest, ANameFillsTheFirstNamePlaceholderAsText)
{
    // The template's own quotes stay; only the name's '<' and '&' are written in their escaped
    // forms.
    EXPECT_EQ(FormatLangName(u"Change \"%s\"?", u"An <b>Nguyen</b> & Co"), u"Change \"An <<b>Nguyen<</b> &<> Co\"?");
    // Only the first %s is filled, so the second one stays.
    EXPECT_EQ(FormatLangName(u"%s and %s", u"A"), u"A and %s");
    // %d is no name placeholder and stays, and %%s becomes a literal %s, so the name goes into the
    // last %s.
    EXPECT_EQ(FormatLangName(u"%d of %%s: %s", u"B"), u"%d of %s: B");
    // The name is not read for placeholders.
    EXPECT_EQ(FormatLangName(u"\"%s\" (100%%)", u"%s %d %%"), u"\"%s %d %%\" (100%)");
}

// What the user reads for each filled text of the program's own language files.
TEST(LangTextFormatTest, TheLanguageFilesTextsFilledAsTheUserReadsThem)
{
    // Provides the installed language files whose texts the rows below quote word for word.
    TestInstallation installation;
    struct Case {
        int langId;
        std::u16string_view key;
        std::vector<long long> numbers;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {kLangEnglish, kErrorSignInPasswordLength, {8, 32}, u"The password must be 8 to 32 characters long."},
        {kLangEnglish, kErrorPasswordLength, {8, 32}, u"The password must be 8 to 32 characters long."},
        {kLangEnglish, kErrorPassphraseLength, {8, 32}, u"The passphrase must be 8 to 32 characters long."},
        {kLangEnglish, kErrorCodeLength, {4, 16}, u"The code must be 4 to 16 characters long."},
        {kLangEnglish, kErrorWrongPassword, {4}, u"The password is incorrect. You have 4 attempts left."},
        {kLangEnglish, kErrorWrongPasswordOrCode, {2}, u"The password or code is incorrect. You have 2 attempts left."},
        {kLangEnglish, kErrorWrongPassphrase, {3}, u"The current passphrase is incorrect. You have 3 attempts left."},
        {kLangEnglish,
         kErrorWrongPhoneCode,
         {1},
         u"The phone verification code is incorrect. You have 1 attempts left."},
        {kLangEnglish, kErrorWrongCode, {0}, u"The code is incorrect. You have 0 attempts left."},
        {kLangEnglish, kErrorLockedOut, {30}, u"Too many failed attempts. Access is locked for 30 minutes."},
        {kLangEnglish, kErrorTooManySignatures, {100}, u"The number of signatures must not be greater than 100."},
        {kLangVietnamese, kErrorPasswordLength, {8, 32}, u"Mật khẩu phải có từ 8 đến 32 ký tự."},
        {kLangVietnamese, kErrorWrongCode, {3}, u"Mã xác thực không đúng. Bạn còn 3 lần thử."},
        {kLangVietnamese,
         kErrorLockedOut,
         {15},
         u"Bạn đã nhập sai quá nhiều lần. Quyền truy cập bị tạm khóa trong 15 phút."},
    };
    for (const Case& c : cases) {
        ResetLangTextCacheForTesting();  // the first language loaded stays in force otherwise
        // Rows carry one or two numbers, and each builds the braced list of that size.
        const std::u16string text = c.numbers.size() == 1
                                        ? LangTextWithNumbers(c.langId, c.key, {c.numbers[0]})
                                        : LangTextWithNumbers(c.langId, c.key, {c.numbers[0], c.numbers[1]});
        // The key and the language id name the failing row.
        EXPECT_EQ(text, c.expected) << WideToUtf8(std::u16string(c.key)) << " in " << c.langId;
    }
    // Each name lookup also starts from an empty cache, so its language is the one loaded.
    ResetLangTextCacheForTesting();
    EXPECT_EQ(LangTextWithName(kLangEnglish, kAskChangePassphrase, u"An & Binh"),
              u"Do you want to change the passphrase of the certificate \"An &<> Binh\"?");
    ResetLangTextCacheForTesting();
    EXPECT_EQ(LangTextWithName(kLangVietnamese, kAskResetPassphrase, u"<i>An</i>"),
              u"Bạn có muốn đặt lại mật khẩu của chứng thư số \"<<i>An<</i>\" không?");
    // Reset after the last lookup, so that later tests in the process start with no language
    // pinned.
    ResetLangTextCacheForTesting();
}

}  // namespace
