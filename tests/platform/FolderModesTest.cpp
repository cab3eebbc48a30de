// Folders the program makes have the modes it gives them, whatever the umask; a folder that is
// there already is left as it is, and reported when it grants more.
#include "platform/FolderModes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "tests/support/files/ScopedUmask.h"
#include "tests/support/files/TempFolder.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(FolderModes, EveryFolderMadeHasTheModeGivenWhateverTheUmask)
{
    for (const mode_t mask : {0000, 0077, 0022, 0277}) {
        for (const mode_t mode : {0700, 0755}) {
            const TempFolder temporary;
            const fs::path deepest = temporary.path() / "a" / "b" / "c";
            {
                const ScopedUmask umask(mask);
                const MadeFolder made = MakeFolder(deepest, mode);
                EXPECT_FALSE(made.error) << made.error.message();
                EXPECT_FALSE(made.looserMode);
            }
            for (const fs::path& folder : {temporary.path() / "a", temporary.path() / "a" / "b", deepest})
                EXPECT_EQ(ModeOf(folder), mode) << std::oct << "umask " << mask << ", " << folder;
        }
    }
}

TEST(FolderModes, AFolderThatIsThereIsUsedAsItIsAndReportedWhenItGrantsMore)
{
    const TempFolder temporary;
    const fs::path open = temporary.path() / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    MadeFolder made = MakeFolder(open, 0700);
    EXPECT_FALSE(made.error);
    EXPECT_EQ(made.looserMode, std::optional<mode_t>(0777));
    EXPECT_EQ(ModeOf(open), 0777u);

    // Stricter than asked is no concern: the folder is the user's own to make so.
    ::chmod(open.c_str(), 0700);
    made = MakeFolder(open, 0755);
    EXPECT_FALSE(made.error);
    EXPECT_FALSE(made.looserMode);
    EXPECT_EQ(ModeOf(open), 0700u);
}

TEST(FolderModes, APathThroughAFileIsAnError)
{
    const TempFolder temporary;
    std::ofstream(temporary.path() / "file") << "x";
    EXPECT_TRUE(MakeFolder(temporary.path() / "file" / "below", 0700).error);
    EXPECT_TRUE(MakeFolder(temporary.path() / "file", 0700).error);
}

}  // namespace
