#include "core/DataFolder.h"

#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ScopedUmask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace {

TEST(DataFolder, ReadOnceFromTheMachineConfiguration)
{
    TestInstallation installation;
    EXPECT_EQ(installation.DataFolder(), ResolveDataFolder());
    // A later change of the configuration takes effect at the next start only.
    std::ofstream(installation.MachineConfigFile(), std::ios::app) << "PathData=/elsewhere\n";
    EXPECT_EQ(installation.DataFolder(), ResolveDataFolder());
    // The installation folder is read at every use.
    std::ofstream(installation.MachineConfigFile(), std::ios::app) << "Path=/other/install\n";
    EXPECT_EQ("/other/install", ResolveInstallFolder());
}

TEST(DataFolder, WithoutPathDataThePerUserFolderIsMadePrivate)
{
    TestInstallation installation;
    const auto xdg = installation.Root() / "xdg";
    const ScopedEnv dataHome("XDG_DATA_HOME", xdg.string());
    installation.SetMachineValue("PathData", std::nullopt);
    installation.SetMachineValue("Path", std::nullopt);

    EXPECT_EQ(xdg / "KestrumManager", ResolveDataFolder());
    struct stat st {};
    ASSERT_EQ(0, ::stat((xdg / "KestrumManager").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_FALSE(ResolveInstallFolder().empty());
    // An absent value is read again at the next use.
    std::ofstream(installation.MachineConfigFile(), std::ios::app) << "PathData=/now/set\n";
    EXPECT_EQ("/now/set", ResolveDataFolder());
}

// The per-user data folder and the folders above it that the program makes are the user's alone,
// whatever the umask.
TEST(DataFolder, ThePerUserFolderAndTheFoldersItNeedsArePrivateWhateverTheUmask)
{
    for (const mode_t mask : {0000, 0077}) {
        TestInstallation installation;
        const auto xdg = installation.Root() / "xdg" / "share";
        const ScopedEnv dataHome("XDG_DATA_HOME", xdg.string());
        installation.SetMachineValue("PathData", std::nullopt);
        {
            const ScopedUmask umask(mask);
            EXPECT_EQ(xdg / "KestrumManager", ResolveDataFolder());
        }
        for (const auto& folder : {installation.Root() / "xdg", xdg, xdg / "KestrumManager"}) {
            struct stat st {};
            ASSERT_EQ(0, ::stat(folder.c_str(), &st)) << folder;
            EXPECT_EQ(0700u, st.st_mode & 0777) << std::oct << "umask " << mask << ", " << folder;
        }
    }
}

}  // namespace
