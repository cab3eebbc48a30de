#include "platform/MachineConfig.h"

#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(MachineConfig, ParsesKeyValueLines)
{
    const auto config = MachineConfig::Parse("# comment\n"
                                             "PathData = /var/lib/kestrum \r\n"
                                             "\n"
                                             "  Path=/opt/kestrum\n"
                                             "ChannelSignature=abc==\n"
                                             "no equals sign\n"
                                             "=no key\n"
                                             "Empty=\n"
                                             "Path=/opt/later");
    EXPECT_EQ("/var/lib/kestrum", config.Value("PathData"));
    EXPECT_EQ("/opt/later", config.Value("Path"));
    EXPECT_EQ("abc==", config.Value("ChannelSignature"));  // "=" inside a value stays
    EXPECT_TRUE(config.Has("Empty"));
    EXPECT_EQ("", config.Value("Empty"));
    EXPECT_FALSE(config.Has("no equals sign"));
    EXPECT_EQ("", config.Value("Missing"));
    EXPECT_EQ(4u, config.Values().size());
}

TEST(MachineConfig, EnvironmentNamesTheFile)
{
    const TempFolder folder;
    const auto path = folder.Write("machine.conf", "SettingsKey1=0123abcd\n");
    {
        const ScopedEnv named("KESTRUM_MACHINE_CONFIG", path.string());
        EXPECT_EQ(path, MachineConfigPath());
        EXPECT_EQ("0123abcd", ReadMachineConfigValue("SettingsKey1"));
        std::filesystem::remove(path);
        EXPECT_EQ("", ReadMachineConfigValue("SettingsKey1"));
        EXPECT_FALSE(MachineConfig::LoadFile(path));
    }
    const ScopedEnv empty("KESTRUM_MACHINE_CONFIG", "");
    EXPECT_NE(path, MachineConfigPath());
    EXPECT_FALSE(MachineConfigPath().empty());
}

}  // namespace
