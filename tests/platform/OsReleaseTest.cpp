#include "platform/OsRelease.h"

#include "tests/support/files/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct OsReleaseCase {
    const char* text;
    const char* expected;
};

class OsReleaseNames : public testing::TestWithParam<OsReleaseCase> {};

TEST_P(OsReleaseNames, NameFromText)
{
    EXPECT_EQ(OsNameFromOsRelease(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OsReleaseNames,
    testing::Values(OsReleaseCase{"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                                  "Debian GNU/Linux 12 (bookworm)"},
                    OsReleaseCase{"NAME=Fedora\nVERSION_ID=39\n", "Fedora 39"},
                    OsReleaseCase{"NAME='Alpine Linux'\n", "Alpine Linux"},
                    OsReleaseCase{"# comment\n\nPRETTY_NAME=\"Quote \\\"inside\\\"\"\r\n", "Quote \"inside\""},
                    OsReleaseCase{"PRETTY_NAME=\nNAME=Arch\n", "Arch"},
                    OsReleaseCase{"garbage line\nVERSION_ID=1\n", "1"}, OsReleaseCase{"", ""}));

TEST(OsRelease, MissingFileGivesEmptyName)
{
    EXPECT_EQ(GetOsDisplayName(std::filesystem::path("/nonexistent/os-release")), "");
}

TEST(OsRelease, ReadsFile)
{
    const TempFolder folder;
    const auto path = folder.Write("os-release", "ID=test\nPRETTY_NAME=\"Test OS 1.0\"\n");
    EXPECT_EQ(GetOsDisplayName(path), "Test OS 1.0");
}

TEST(OsRelease, RunningSystemHasAName)
{
    EXPECT_FALSE(GetOsDisplayName().empty());
}

}  // namespace
