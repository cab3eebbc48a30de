/*
 * Runs the language tool named by KESTRUM_LNGTOOL as a child process and checks that each file it
 * writes decodes, under the given key pair, to BuildLangContent of its source. The keys come
 * either from a machine configuration file (--machine-config) or straight from the command line
 * (--keys). Malformed source lines, a seven-character key, a missing configuration or no arguments
 * make the tool exit nonzero, and none of these runs leaves an output file. A last test checks the
 * language files written by the build step against the project's sources, using the build tree's
 * own configuration.
 */
#include "app/gallery/installation/TestInstallation.h"
#include "core/LangText.h"
#include "platform/MachineConfig.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef KESTRUM_LNGTOOL
#error "KESTRUM_LNGTOOL must name the language tool"
#endif

namespace {

class LngTool : public ::testing::Test {
protected:
    // Returns the child's exit status; zero means success.
    static int Run(const std::vector<std::string>& arguments) { return kestrum::test::Run(KESTRUM_LNGTOOL, arguments); }
    std::string File(const std::string& name) const { return (m_folder / name).string(); }

    TempFolder m_temp;
    // A reference into m_temp, so m_temp must be declared first.
    const std::filesystem::path& m_folder = m_temp.path();
};

TEST_F(LngTool, MakesAFileThatDecodesWithTheKeysOfTheMachineConfiguration)
{
    const std::string source = "1=Quorrin-CA Cloud\n36=Có\n91=Lỗi\n";
    std::ofstream(m_folder / "src.txt", std::ios::binary) << source;
    std::ofstream(m_folder / "machine.conf", std::ios::binary) << "LangKey1=12345678\nLangKey2=0a1b2c3d\n";
    ASSERT_EQ(0, Run({"--machine-config", File("machine.conf"), File("src.txt"), File("out.lng")}));
    const auto keys = DesKeyPair::FromText("12345678", "0a1b2c3d");
    // The tool's output, decoded with the same keys, must equal the content built from the source
    // in this process.
    EXPECT_EQ(BuildLangContent(source).value(), DecodeLangFile(*keys, ReadTestFile(m_folder / "out.lng")).value());

    ASSERT_EQ(0, Run({"--keys", "12345678", "0a1b2c3d", File("src.txt"), File("out2.lng")}));
    EXPECT_EQ(BuildLangContent(source).value(), DecodeLangFile(*keys, ReadTestFile(m_folder / "out2.lng")).value());
}

TEST_F(LngTool, RefusesMalformedInput)
{
    std::ofstream(m_folder / "bad.txt", std::ios::binary) << "1=ok\nnot a key line\n";
    std::ofstream(m_folder / "good.txt", std::ios::binary) << "1=ok\n";
    const std::string out = File("out.lng");
    EXPECT_NE(0, Run({"--keys", "12345678", "0a1b2c3d", File("bad.txt"), out}));
    // A key of seven characters is refused.
    EXPECT_NE(0, Run({"--keys", "1234567", "0a1b2c3d", File("good.txt"), out}));
    EXPECT_NE(0, Run({"--machine-config", File("absent.conf"), File("good.txt"), out}));
    EXPECT_NE(0, Run({}));
    // No failing run may leave out.lng behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "out.lng"));
}

}  // namespace

namespace {

// The build step enciphers the project's sources with the build tree's own language key pair.
TEST(BuildTreeInstallation, LanguageFilesMatchTheirSourcesUnderItsKeys)
{
    const auto config = MachineConfig::LoadFile(KESTRUM_BUILD_MACHINE_CONFIG);
    ASSERT_TRUE(config);
    const auto keys = DesKeyPair::FromText(config->Value("LangKey1"), config->Value("LangKey2"));
    ASSERT_TRUE(keys);
    // This configuration is expected to give ChannelPassword the same value as LangKey1.
    EXPECT_EQ(config->Value("ChannelPassword"), config->Value("LangKey1"));
    EXPECT_EQ(KESTRUM_BUILD_DIR, config->Value("Path"));
    // Each language's source under resources/lang must match the decoded build output of the same
    // name.
    for (const char* lang : {"EN", "VI"}) {
        const std::string name = std::string("kestrummgr_") + lang;
        const auto source =
            ReadTestFile(std::filesystem::path(KESTRUM_SOURCE_DIR) / "resources" / "lang" / (name + ".txt"));
        const auto file = ReadTestFile(std::filesystem::path(KESTRUM_BUILD_DIR) / "lang" / (name + ".lng"));
        EXPECT_EQ(BuildLangContent(source).value(), DecodeLangFile(*keys, file).value()) << lang;
    }
}

}  // namespace
