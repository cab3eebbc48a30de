#include "core/DataFolder.h"

#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ScopedUmask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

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
    const auto nowSet = installation.Root() / "now-set";
    std::filesystem::create_directory(nowSet);
    std::filesystem::permissions(nowSet, std::filesystem::perms::owner_all);
    std::ofstream(installation.MachineConfigFile(), std::ios::app) << "PathData=" << nowSet.string() << "\n";
    EXPECT_EQ(nowSet, ResolveDataFolder());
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

// A data folder of the installation that another user can write, or that is another user's,
// is not used: that user could put a pipe in the settings file's place (which held the start up
// for good) or a link where the logs are kept. The user's own folder is used, and the log there
// says why. One that is the user's or root's and writable by nobody else is used.
TEST(DataFolder, APathDataThatOthersCanChangeIsNotUsed)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;   // the folder belongs to another user (only root can make one)
        bool looseParent;  // the folder above it is writable by everyone, without the sticky bit
        bool used;
    };
    const Case cases[] = {
        {"the user's, mode 0700", 0700, false, false, true},
        {"the user's, mode 0755", 0755, false, false, true},
        {"writable by everyone, sticky", 01777, false, false, false},
        {"writable by the group", 0770, false, false, false},
        {"another user's", 0755, true, false, false},
        {"in a folder everyone can write", 0700, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0)
            continue;
        TestInstallation installation;
        const auto xdg = installation.Root() / "xdg";
        const ScopedEnv dataHome("XDG_DATA_HOME", xdg.string());
        const auto parent = installation.Root() / "shared";
        const auto shared = parent / "data";
        std::filesystem::create_directories(shared);
        ASSERT_EQ(0, ::chmod(parent.c_str(), c.looseParent ? 0777 : 0755));
        ASSERT_EQ(0, ::chmod(shared.c_str(), c.mode));
        if (c.otherOwner) {
            ASSERT_EQ(0, ::chown(shared.c_str(), 65534, 65534));
        }
        // What another user planted there: a pipe as the settings file.
        ASSERT_EQ(0, ::mkfifo((shared / "KestrumManager.cfg").c_str(), 0666));
        installation.SetMachineValue("PathData", shared.string());

        const auto own = xdg / "KestrumManager";
        EXPECT_EQ(c.used ? shared : own, ResolveDataFolder());
        if (c.used)
            continue;
        std::filesystem::remove(shared / "KestrumManager.cfg");
        std::error_code ignored;
        std::string logged;
        for (const auto& entry : std::filesystem::directory_iterator(own, ignored))
            if (entry.path().extension() == ".log")
                logged += ReadTestFile(entry.path());
        EXPECT_NE(std::string::npos, logged.find("The data folder " + shared.string() + " is not used")) << logged;
    }
}

}  // namespace
