/*
 * Table tests for the version comparison, the e-mail and phone checks, timestamp parsing under a
 * fixed time zone, UTF-8 and UTF-16 conversion and checking, and the module path and file version
 * helpers. The last test copies the test program into a folder whose name has spaces and accented
 * letters and starts the copy with an environment variable set. kProbe's initialiser sees that
 * variable in the child, writes the child's folder to the named file and exits. The parent then
 * compares that folder with the one it made.
 */
#include "core/Utilities.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

TEST(CompareVersionStrings, Table)
{
    struct Case {
        const char* first;
        const char* second;
        int result;
    };
    // -21 marks a malformed first string and -22 a malformed second one: more than four parts, no
    // parts at all, a letter or a minus sign. An empty part between dots is passed over, so 2..1
    // equals 2.1, and an over-long number counts as higher rather than malformed.
    const Case cases[] = {
        {"1.2.3.4", "1.2.4", 1},    {"1.2.3", "1.2.3.0", 0},
        {"2.1", "2.0.99", -1},      {"2..1", "2.1", 0},
        {"1.2.3.4.5", "1.2", -21},  {"1.2", "1.x", -22},
        {"", "1.0", -21},           {"1.a", "1.b", -21},  // the first string is checked first
        {"...", "1", -21},          {"1", "", -22},
        {"2.0.0.0", "2.0.1.0", 1},  {"10.0", "9.9", -1},
        {"1.0.0.9", "1.0.0.10", 1}, {"99999999999999999999", "1", -1},
        {"1.-2", "1.2", -21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, CompareVersionStrings(c.first, c.second)) << c.first << " vs " << c.second;
}

TEST(IsValidEmail, Table)
{
    struct Case {
        const char16_t* text;
        bool valid;
    };
    // The table requires an at sign before the last dot, none after it, and text after that dot;
    // nothing is needed before the at sign, and null or empty text fails.
    const Case cases[] = {
        {u"nguyen.van.a@example.com.vn", true},
        {u"first.last@localhost", false},  // the only dot comes before the at sign
        {u"user@example.", false},
        {u"@a.b", true},
        {u"user@example.com@x", false},  // an at sign after the last dot
        {u"", false},
        {nullptr, false},
        {u"no-at-sign.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, IsValidEmail(c.text)) << (c.text ? WideToUtf8(c.text) : "null");
}

TEST(IsValidPhoneNumber, Table)
{
    struct Case {
        const char16_t* text;
        bool valid;
    };
    // The table accepts only digits and inner spaces, with 4 to 20 digits; a leading space, a
    // hyphen or a plus sign fails, and so do null and empty text.
    const Case cases[] = {
        {u"0912 345 678", true},
        {u"091", false},
        {u" 0912345678", false},
        {u"0912-345-678", false},
        {u"012345678901234567890", false},  // 21 digits
        {u"0123", true},
        {u"01234567890123456789", true},  // 20 digits
        {u"+84912345678", false},
        {nullptr, false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, IsValidPhoneNumber(c.text)) << (c.text ? WideToUtf8(c.text) : "null");
}

// The fixture keeps at most one ScopedTimeZone; the optional is destroyed with the fixture, so the
// zone set last is undone when the test ends.
class FixedTimeZone : public ::testing::Test {
protected:
    void Use(const char* tz)
    {
        m_zone.reset();  // the one before first, so that the test's own setting comes back at its end
        m_zone.emplace(tz);
    }
    std::optional<ScopedTimeZone> m_zone;
};

TEST_F(FixedTimeZone, ParseTimestampStringReadsLocalTime)
{
    // In POSIX TZ notation the sign is inverted, so -7 means seven hours ahead of UTC.
    Use("ICT-7");
    // 2021-12-10 14:03:09 at UTC+7 is 07:03:09 UTC.
    EXPECT_EQ(1639119789, ParseTimestampString(u"20211210140309"));
    // A month field that does not start with a digit counts as 0: December of the year before.
    EXPECT_EQ(ParseTimestampString(u"20201210140309"), ParseTimestampString(u"2021xx10140309"));
    // Out-of-range fields are normalised: the 32nd of December is the 1st of January.
    EXPECT_EQ(ParseTimestampString(u"20220101000000"), ParseTimestampString(u"20211232000000"));

    // Standard time is UTC+1, and summer time runs from the last Sunday of March to the last
    // Sunday of October, ending at 03:00.
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(1656676800, ParseTimestampString(u"20220701140000"));  // summer time, UTC+2
    EXPECT_EQ(1641042000, ParseTimestampString(u"20220101140000"));  // winter time, UTC+1
}

TEST_F(FixedTimeZone, ParseTimestampStringOfOtherLengthsGivesNow)
{
    Use("ICT-7");
    // Texts of 0, 13 and 15 characters (not 14) give the current time, so the result must lie
    // between a clock reading taken just before and two seconds after.
    for (const std::u16string& text :
         {std::u16string(), std::u16string(u"2021121014030"), std::u16string(u"202112101403099")}) {
        const std::int64_t now = std::time(nullptr);
        const std::int64_t parsed = ParseTimestampString(text);
        EXPECT_LE(now, parsed);
        EXPECT_LE(parsed, now + 2);
    }
    const std::int64_t before = std::time(nullptr);
    // GetTimestampString gives 14 characters that ParseTimestampString reads back as the current
    // second in the same zone.
    const std::string stamp = GetTimestampString();
    ASSERT_EQ(14u, stamp.size());
    const std::int64_t parsed = ParseTimestampString(Utf8ToWide(stamp));
    EXPECT_LE(before, parsed);
    EXPECT_LE(parsed, before + 2);
}

TEST(TextConversion, RoundTripsAndRejectsMalformedInput)
{
    // The samples include empty text, accented Latin and characters outside the Basic Multilingual
    // Plane, which take surrogate pairs in UTF-16.
    const std::u16string samples[] = {u"", u"ASCII", u"Tiếng Việt có dấu", u"€ 😀 𝄞"};
    for (const auto& s : samples)
        EXPECT_EQ(s, Utf8ToWide(WideToUtf8(s)));
    EXPECT_EQ("Việt", WideToUtf8(u"Việt"));
    EXPECT_EQ(u"\U0001F600", Utf8ToWide("\xF0\x9F\x98\x80"));
    // Each malformed sequence is set between valid text, so an error past the start of the input
    // is found too.
    for (const char* bad : {"\xC3", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\x80"}) {
        const std::string text = std::string("ok ") + bad + " ok";
        std::string error;
        // If no range_error is thrown, error stays empty and the next check fails.
        try {
            Utf8ToWide(text);
        } catch (const std::range_error& e) {
            error = e.what();
        }
        EXPECT_FALSE(error.empty()) << bad;
        // The check without the conversion fails alike, with the same reason.
        try {
            CheckUtf8(text);
            // Reached only if CheckUtf8 accepted the text.
            ADD_FAILURE() << bad;
        } catch (const std::range_error& e) {
            EXPECT_EQ(error, e.what()) << bad;
        }
    }
    for (const auto& s : samples)
        EXPECT_NO_THROW(CheckUtf8(WideToUtf8(s)));
    // A lone high surrogate, and a low surrogate with no high one before it, are not valid UTF-16
    // and must throw.
    EXPECT_THROW(WideToUtf8(std::u16string(1, char16_t(0xD800))), std::range_error);
    EXPECT_THROW(WideToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), std::range_error);
}

TEST(ModulePath, FolderOfAPath)
{
    // The result is everything before the last slash; a name without a slash comes back unchanged,
    // and a file at the root gives the empty string.
    EXPECT_EQ("/opt/Kestrum Manager", DirectoryOfModulePath("/opt/Kestrum Manager/KestrumManager").string());
    EXPECT_EQ("KestrumManager", DirectoryOfModulePath("KestrumManager").string());
    EXPECT_EQ("", DirectoryOfModulePath("/KestrumManager").string());
}

TEST(ModulePath, FileVersionText)
{
    // Each 32-bit word holds two 16-bit parts, high half first. Trailing zero parts are dropped
    // down to two ("2.0"), and all zeros give the empty string.
    EXPECT_EQ(u"1.2.3.4", FormatFileVersion(0x00010002, 0x00030004));
    EXPECT_EQ(u"2.0", FormatFileVersion(0x00020000, 0));
    EXPECT_EQ(u"0.0.0.1", FormatFileVersion(0, 1));
    EXPECT_EQ(u"", FormatFileVersion(0, 0));
    EXPECT_EQ(u"65535.65535.65535.65535", FormatFileVersion(0xFFFFFFFF, 0xFFFFFFFF));
}

TEST(ModulePath, OwnFileHasTheCompiledVersionOthersNone)
{
    const auto self = GetModuleFilePath();
    ASSERT_TRUE(std::filesystem::is_regular_file(self));
    EXPECT_EQ(self.parent_path(), GetModuleDirectory());
    // Only the program's own file must carry a version; a file without one and a missing file both
    // give the empty string.
    EXPECT_FALSE(GetFileVersionString(self).empty());
    EXPECT_EQ(u"", GetFileVersionString("/bin/sh"));
    EXPECT_EQ(u"", GetFileVersionString("/nonexistent/file"));
}

// When started as the probe, the program writes its own folder to the named file and exits
// before the tests run.
const bool kProbe = [] {
    // Only a run with the variable set takes this branch; ordinary runs leave kProbe false, which
    // the last test checks.
    if (const auto out = EnvValue("KESTRUM_MODULE_DIRECTORY_PROBE")) {
        // The folder is written in binary mode, so the bytes of a non-ASCII name reach the file as
        // they are.
        std::ofstream(*out, std::ios::binary) << GetModuleDirectory().string();
        std::_Exit(0);  // the probe's work is done; nothing of the test program is to run or end
    }
    return false;
}();

TEST(ModulePath, FolderWithSpacesAndAccentsIsReportedExactly)
{
    const TempFolder root;
    // The folder name holds spaces and non-ASCII letters.
    const auto folder = root.path() / "Thư mục có dấu cách";
    std::filesystem::create_directories(folder);
    const auto copy = folder / "probe";
    std::filesystem::copy_file(GetModuleFilePath(), copy, std::filesystem::copy_options::overwrite_existing);
    const auto out = root.path() / "out.txt";
    {
        const ScopedEnv probe("KESTRUM_MODULE_DIRECTORY_PROBE", out.string());
        // ScopedEnv sets the variable only for this block, so the started copy inherits it; the
        // probe exits with 0.
        ASSERT_EQ(0, kestrum::test::Run(copy.string()));
    }
    // The folder read back must be the copy's folder exactly, not that of the running program.
    EXPECT_EQ(folder.string(), ReadText(out));
    EXPECT_FALSE(kProbe);
}

}  // namespace
