/*
 * Tests the lookup of texts in the installed, enciphered language files. GetLangText takes a
 * language id and a key written with its '=' and returns the rest of that key's line. The first
 * file loaded pins the language until ResetLangTextCacheForTesting is called. A missing, empty or
 * unreadable file is not pinned and is tried again on the next call. SealWithoutPadding builds
 * files whose last byte the test chooses, DecodeLangFile checks the decoded content directly, and
 * BuildLangContent turns a source text into content with CR LF line ends.
 */
#include "core/LangText.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Small English and Vietnamese sources; key 90 exists only in the English one.
TestInstallation::Options Fixture()
{
    TestInstallation::Options o;
    o.englishSource = "1=Kestrum\n36=Yes\n50=Cancel\n84=OK\n90=Confirm\n91=Error\n";
    o.vietnameseSource = "1=Kestrum VN\n36=Có\n50=Hủy\n84=Đồng ý\n91=Lỗi\n";
    return o;
}

// Enciphers the exact bytes of `content` without adding padding (its size must be a multiple
// of 8 bytes), so that the test decides what the last byte is.
std::string SealWithoutPadding(const DesKeyPair& keys, std::u16string_view content)
{
    // Each UTF-16 unit is written low byte first, so the bytes are UTF-16LE.
    std::string bytes;
    for (const char16_t u : content) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    // Blocks are 8 bytes; the test contents are chosen so that 16 units give 32 bytes, four whole
    // blocks.
    EXPECT_EQ(0u, bytes.size() % 8);
    Des3Context context;
    // Two-key triple DES: the pair k1, k2 forms the key.
    Des3SetKey2(context, keys.k1.data(), keys.k2.data());
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    for (size_t k = 0; k < bytes.size(); k += 8)
        Des3CryptBlock(context, p + k, p + k, 0);
    return Base64Encode(bytes);
}

TEST(LangText, LanguageIdSelectsTheFile)
{
    TestInstallation installation(Fixture());
    struct Case {
        int langId;
        const char16_t* yes;
    };
    // Ids 1033 and 1066 pick the English and the Vietnamese file; 0 and 1031 get the English text.
    for (const Case c : {Case{1033, u"Yes"}, Case{0, u"Yes"}, Case{1031, u"Yes"}, Case{1066, u"Có"}}) {
        // Reset before each id, or the first file loaded would answer for all of them.
        ResetLangTextCacheForTesting();
        EXPECT_EQ(c.yes, GetLangText(c.langId, u"36=")) << c.langId;
    }
}

TEST(LangText, FirstLoadPinsTheLanguage)
{
    TestInstallation installation(Fixture());
    EXPECT_EQ(u"Hủy", GetLangText(1066, u"50="));
    // The Vietnamese file was loaded first, so ids 1033 and 0 still get Vietnamese texts.
    EXPECT_EQ(u"Hủy", GetLangText(1033, u"50="));
    EXPECT_EQ(u"Lỗi", GetLangText(0, u"91="));
    // Even a changed file is not read again.
    installation.WriteLangSource(1066, "50=Changed\n");
    // The rewritten file is ignored because the content loaded first stays cached.
    EXPECT_EQ(u"Hủy", GetLangText(1066, u"50="));
}

TEST(LangText, ThreadsRacingForTheFirstLoadAllGetTheText)
{
    TestInstallation installation(Fixture());
    std::vector<std::u16string> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = GetLangText(1066, u"91="); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(u"Lỗi", r);
}

TEST(LangText, LookupCases)
{
    TestInstallation installation(Fixture());
    installation.WriteLangContent(1033, u"1=Name\r\n5= \t spaced text\t  \r\n9=\r\n91=Error\r\n191=Other\r\n"
                                        u"200=Text mentioning 300=inside\r\n300=Three hundred\r\n400=No line end");
    struct Case {
        const char16_t* key;
        const char16_t* text;
    };
    // Spaces and tabs around a text are trimmed.
    const Case cases[] = {
        {u"1=", u"Name"},
        {u"5=", u"spaced text"},
        {u"9=", u""},  // an empty text
        {u"91=", u"Error"},
        {u"191=", u"Other"},
        {u"300=", u"Three hundred"},  // not the occurrence inside the text of 200=
        {u"400=", u""},               // the last text has no CR LF
        {u"77=", u""},
        {u"", u""},
    };
    // The key, narrowed unit by unit, names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GetLangText(1033, c.key))
            << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
}

TEST(LangText, PaddingByteOutsideOneToEightKeepsAllBytes)
{
    TestInstallation installation(Fixture());
    // 16 units = 32 bytes each; the last byte is 0x09 (U+0941) and 0x00 ('X').
    const std::u16string nine = u"1=Onee\r\n2=Two\r\n\u0941";
    const std::u16string zero = u"1=Onee\r\n2=Two\r\nX";
    // Each content is written and read through the cache, then decoded directly; both must keep
    // the last unit, because its final byte (0x09 or 0x00) is no padding count from 1 to 8.
    for (const auto* content : {&nine, &zero}) {
        std::ofstream(installation.LangFile(1033), std::ios::binary | std::ios::trunc)
            << SealWithoutPadding(installation.LangKeys(), *content);
        // Reset, so that the rewritten file is read.
        ResetLangTextCacheForTesting();
        EXPECT_EQ(u"Two", GetLangText(1033, u"2="));
        const auto decoded =
            DecodeLangFile(installation.LangKeys(), SealWithoutPadding(installation.LangKeys(), *content));
        EXPECT_EQ(*content, decoded.value());
    }
}

TEST(LangText, TextEndsAtTheFirstNulUnit)
{
    TestInstallation installation(Fixture());
    // A NUL unit ends the content, so key 2 after it is not found.
    installation.WriteLangContent(1033, std::u16string(u"1=One\r\n") + char16_t(0) + u"2=Two\r\n");
    EXPECT_EQ(u"One", GetLangText(1033, u"1="));
    EXPECT_EQ(u"", GetLangText(1033, u"2="));
}

TEST(LangText, MissingFileIsTriedAgainAtEveryCall)
{
    TestInstallation installation(Fixture());
    std::filesystem::remove(installation.LangFile(1033));
    EXPECT_EQ(u"", GetLangText(1033, u"84="));
    EXPECT_EQ(u"", GetLangText(1033, u"84="));
    const std::string logs = installation.LogText();
    const std::string line = "Error during open to read file: " + installation.LangFile(1033).string();
    // Finding the line twice shows that the second call opened the file again instead of caching
    // the failure.
    const auto first = logs.find(line);
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, logs.find(line, first + 1));
    // Once the file exists, the next call loads it.
    installation.WriteLangSource(1033, "84=OK\n");
    EXPECT_EQ(u"OK", GetLangText(1033, u"84="));
}

TEST(LangText, EmptyOrCutFileIsTriedAgain)
{
    TestInstallation installation(Fixture());
    // An empty file, four Base64 characters (fewer bytes than one 8-byte block), and text that is
    // not Base64.
    for (const char* text : {"", "QUJD", "!!"}) {
        std::ofstream(installation.LangFile(1033), std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(u"", GetLangText(1033, u"84=")) << text;
    }
    installation.WriteLangSource(1033, "84=OK\n");
    EXPECT_EQ(u"OK", GetLangText(1033, u"84="));
}

TEST(LangText, WrongKeysFindNothing)
{
    TestInstallation installation(Fixture());
    // With the machine's second key replaced, the file no longer deciphers to its content, so the
    // lookup finds nothing.
    installation.SetMachineValue("LangKey2", "00000000");
    EXPECT_EQ(u"", GetLangText(1033, u"84="));
}

TEST(LangText, SourceLines)
{
    size_t bad = 0;
    // The leading UTF-8 byte order mark, the empty line and the '#' note line are dropped, and a
    // last line without a line end still gets CR LF.
    EXPECT_EQ(u"1=A\r\n22=B c\r\n", BuildLangContent("\xEF\xBB\xBF"
                                                     "1=A\r\n\n# note\n22=B c",
                                                     &bad)
                                        .value());
    EXPECT_EQ(u"5=Việt\r\n", BuildLangContent("5=Việt\n").value());
    // A key that is not a number fails the whole build, and bad receives that line's number, 2.
    EXPECT_FALSE(BuildLangContent("1=A\nB=2\n", &bad));
    EXPECT_EQ(2u, bad);
    // An empty key, a line with no '=' and bytes that are not UTF-8 fail too.
    EXPECT_FALSE(BuildLangContent("=x\n", &bad));
    EXPECT_FALSE(BuildLangContent("12\n", &bad));
    EXPECT_FALSE(BuildLangContent("1=\xC3\x28\n", &bad));
}

}  // namespace
