// The language texts as the program gets them: the sources in resources/lang, enciphered by
// the build into the build tree's installation, read back through GetLangText.
#include "core/DataFolder.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "tests/lang/LangCatalogue.h"
#include "tests/lang/LangFileChecks.h"
#include "tests/support/env/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

using langtest::CatalogueKeys;
using langtest::ConversionMismatch;
using langtest::KeyFormViolations;
using langtest::KeysAllowedEmpty;
using langtest::ParseLangSource;

struct Language {
    int langId;
    const char* code;  // file name part
};

const Language kLanguages[] = {{1033, "EN"}, {1066, "VI"}};

void PrintTo(const Language& lang, std::ostream* os)
{
    *os << lang.code;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path SourceFile(const Language& lang)
{
    return std::filesystem::path(KESTRUM_LANG_SOURCE_DIR) / (std::string("kestrummgr_") + lang.code + ".txt");
}

std::string Report(const std::vector<std::string>& problems)
{
    std::string out;
    for (const auto& p : problems)
        out += "\n  " + p;
    return out;
}

// Points the program at the build tree's installation, whose language files the build made
// from the sources, and forgets any text loaded before.
class BuiltLangFiles : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        m_machineConfig.emplace("KESTRUM_MACHINE_CONFIG", KESTRUM_BUILD_MACHINE_CONFIG);
        ResetDataFolderCacheForTesting();
        ResetLangTextCacheForTesting();
    }
    void TearDown() override
    {
        m_machineConfig.reset();
        ResetDataFolderCacheForTesting();
        ResetLangTextCacheForTesting();
    }

    // The text of every catalogue key in this parameter's language, through GetLangText.
    std::map<std::u16string, std::u16string> LookUpCatalogue() const
    {
        std::map<std::u16string, std::u16string> texts;
        for (const auto& key : CatalogueKeys())
            texts[key] = GetLangText(GetParam().langId, key);
        return texts;
    }

private:
    std::optional<ScopedEnv> m_machineConfig;
};

TEST_P(BuiltLangFiles, EveryCatalogueKeyHasItsSourceText)
{
    std::map<std::u16string, std::u16string> sourceTexts;
    for (const auto& [key, text] : ParseLangSource(ReadFile(SourceFile(GetParam()))))
        sourceTexts.emplace(key, text);

    std::vector<std::string> problems;
    for (const auto& [key, text] : LookUpCatalogue()) {
        const bool mayBeEmpty =
            std::find(KeysAllowedEmpty().begin(), KeysAllowedEmpty().end(), key) != KeysAllowedEmpty().end();
        if (text.empty() && !mayBeEmpty)
            problems.push_back(WideToUtf8(key) + " has no text");
        // The lookup must land on the key's own line of this language's source.
        const auto source = sourceTexts.find(key);
        if (source != sourceTexts.end() && source->second != text)
            problems.push_back(WideToUtf8(key) + " reads \"" + WideToUtf8(text) + "\", its source line says \""
                               + WideToUtf8(source->second) + "\"");
    }
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

TEST_P(BuiltLangFiles, TextsCarryTheConversionsTheirCallersFill)
{
    std::vector<std::string> problems;
    for (const auto& [key, text] : LookUpCatalogue()) {
        if (const auto mismatch = ConversionMismatch(key, text))
            problems.push_back(*mismatch);
    }
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

TEST_P(BuiltLangFiles, NoTextHoldsAnotherKeysForm)
{
    const auto keys = LangKeyPair();
    ASSERT_TRUE(keys) << "the build tree's installation has no language key pair";
    const std::filesystem::path file = LangFilePath(GetParam().langId);
    const auto content = DecodeLangFile(*keys, ReadFile(file));
    ASSERT_TRUE(content) << file << " does not decipher";

    const auto problems = KeyFormViolations(*content, CatalogueKeys());
    EXPECT_TRUE(problems.empty()) << file << Report(problems);
}

INSTANTIATE_TEST_SUITE_P(Languages, BuiltLangFiles, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.code); });

// The sources themselves: one line per catalogue key, in ascending order, nothing else.
TEST(LangSources, ListTheCatalogueKeysOnceInAscendingOrder)
{
    for (const auto& lang : kLanguages) {
        std::vector<std::u16string> keys;
        std::vector<std::string> problems;
        for (const auto& [key, text] : ParseLangSource(ReadFile(SourceFile(lang)))) {
            if (key.empty())
                problems.push_back("a line that is not \"<key>=<text>\": \"" + WideToUtf8(text) + "\"");
            else
                keys.push_back(key);
        }
        EXPECT_EQ(keys, CatalogueKeys()) << lang.code << Report(problems);
        EXPECT_TRUE(problems.empty()) << lang.code << Report(problems);
    }
}

// The checkers above must catch the faults they are there for.
struct ConversionCase {
    const char16_t* key;
    const char16_t* text;
    bool fits;
};

class ConversionCheck : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionCheck, CatchesMissingExtraAndWrongConversions)
{
    const auto& c = GetParam();
    EXPECT_EQ(!ConversionMismatch(c.key, c.text).has_value(), c.fits) << WideToUtf8(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionCheck,
    ::testing::Values(ConversionCase{kErrorSignInPasswordLength, u"Between %d and %d characters.", true},
                      ConversionCase{kErrorSignInPasswordLength, u"Between %i and %d characters.", true},
                      ConversionCase{kErrorSignInPasswordLength, u"At most %d characters.", false},  // missing
                      ConversionCase{kErrorWrongPassword, u"Wrong, %d tries left of %d.", false},    // extra
                      ConversionCase{kErrorWrongPassword, u"Wrong, %s tries left.", false},          // wrong type
                      ConversionCase{kErrorLockedOut, u"Locked for %ld minutes.", false},            // wrong length
                      ConversionCase{kAskChangePassphrase, u"Change the passphrase of %s?", true},
                      ConversionCase{kAskChangePassphrase, u"Change the passphrase of %d?", false},
                      ConversionCase{kErrorTooManySignatures, u"At most %d (100%%).", true},  // literal percent
                      ConversionCase{kCaptionError, u"Error", true},
                      ConversionCase{kCaptionError, u"Error %d", false},                 // none expected
                      ConversionCase{kErrorServiceUnreachable, u"100% failed", false},   // stray percent
                      ConversionCase{kErrorPasswordLength, u"%*d characters", false}));  // star width

TEST(KeyFormCheck, FindsAKeyThatALookupWouldFindInsideAnotherLine)
{
    const std::vector<std::u16string> keys = {u"1=", u"13=", u"91=", u"113="};
    EXPECT_TRUE(KeyFormViolations(u"1=App\r\n13=a\r\n91=b\r\n113=c\r\n", keys).empty());
    // "13=" occurs first inside the text of "1=".
    EXPECT_FALSE(KeyFormViolations(u"1=Set x13=2\r\n13=a\r\n91=b\r\n113=c\r\n", keys).empty());
    // "13=" stands only inside the larger key "113=", which comes first.
    EXPECT_FALSE(KeyFormViolations(u"1=App\r\n113=c\r\n13=a\r\n91=b\r\n", keys).empty());
    // A key's form in the last text is harmless for the lookup but still refused.
    EXPECT_FALSE(KeyFormViolations(u"1=App\r\n13=a\r\n91=b\r\n113=see 91=\r\n", keys).empty());
    // A key that is missing altogether.
    EXPECT_FALSE(KeyFormViolations(u"1=App\r\n13=a\r\n113=c\r\n", keys).empty());
}

}  // namespace
