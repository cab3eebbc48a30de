// The lock files that stand in for the named mutexes: where they live, and that one holder
// excludes every other open of the same name.
#include "app/NamedLock.h"
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ScopedUmask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test works under a fresh installation root and sets the variables that LockFolder reads
// through m_environment.
class NamedLockTest : public ::testing::Test {
protected:
    TestInstallation m_installation;
    ScopedEnvironment m_environment;
};

TEST_F(NamedLockTest, RuntimeFolderOrAPrivateFolderOfTheUser)
{
    const fs::path runtime = m_installation.Root() / "run";
    fs::create_directories(runtime);
    m_environment.Set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(LockFolder(), runtime);

    // Without XDG_RUNTIME_DIR, the folder is kestrum-<effective uid> under TMPDIR, created with
    // mode 0700.
    m_environment.Set("XDG_RUNTIME_DIR", std::nullopt).Set("TMPDIR", m_installation.Root().string());
    const fs::path own = m_installation.Root() / ("kestrum-" + std::to_string(geteuid()));
    ASSERT_EQ(LockFolder(), own);
    struct stat info {};
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may write into is not used.
    chmod(own.c_str(), 0777);
    // Once others may write into the folder, LockFolder gives nothing and a lock cannot even open.
    EXPECT_EQ(LockFolder(), std::nullopt);
    EXPECT_FALSE(NamedLock("test").IsOpen());
}

// The private folder is the user's whatever the umask, and holds its locks.
TEST_F(NamedLockTest, ThePrivateFolderIsTheUsersWhateverTheUmask)
{
    m_environment.Set("XDG_RUNTIME_DIR", std::nullopt);
    // The mask 0277 also clears the owner's write bit, yet the folder must still come out as 0700
    // and take a lock file.
    for (const mode_t mask : {0000, 0077, 0277}) {
        const fs::path tmp = m_installation.Root() / ("tmp-" + std::to_string(mask));
        fs::create_directories(tmp);
        m_environment.Set("TMPDIR", tmp.string());
        {
            // The mask is set only inside this block, around the folder's creation and a lock's
            // open; the mode is checked afterwards.
            const ScopedUmask umask(mask);
            ASSERT_TRUE(LockFolder()) << std::oct << mask;
            EXPECT_TRUE(NamedLock("umask-test").IsOpen()) << std::oct << mask;
        }
        struct stat info {};
        ASSERT_EQ(stat((tmp / ("kestrum-" + std::to_string(geteuid()))).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << std::oct << mask;
    }
}

TEST_F(NamedLockTest, OneHolderExcludesEveryOtherOpen)
{
    m_environment.Set("XDG_RUNTIME_DIR", m_installation.Root().string());
    // Two locks of the same name contend for one file, while the lock of a different name is
    // independent of both.
    NamedLock first("5b0f3d2e-test");
    NamedLock second("5b0f3d2e-test");
    NamedLock other("c8e2a417-test");
    ASSERT_TRUE(first.IsOpen());
    EXPECT_TRUE(first.TryLock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_TRUE(other.TryLock());
    // Once the holder unlocks, the other open of the same name can take the lock.
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    struct stat info {};
    ASSERT_EQ(stat(first.Path().c_str(), &info), 0);
    // Only the owner can read and write the lock file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
