// Which programs may be started: only a regular file that, with every folder up to the root and
// every link on the way, belongs to root or this user, the file and folders writable by nobody
// else (a sticky folder on the way excepted), for the path as given and wherever links lead.
#include "platform/ProgramStartCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "tests/support/files/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool started;
};

class ProgramStartCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramStartCheckTest, ModesOfTheFileAndItsFolder)
{
    const Case& c = GetParam();
    const TempFolder temporary;
    const fs::path folder = temporary.path() / "bin";
    fs::create_directory(folder);
    const fs::path program = folder / "program";
    std::ofstream(program) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(program.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const auto refused = ProgramStartRefusal(program);
    EXPECT_EQ(!refused.has_value(), c.started) << refused.value_or("started");
    ::chmod(folder.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(All, ProgramStartCheckTest,
                         testing::Values(Case{"Ours", 0755, 0755, true}, Case{"Private", 0700, 0700, true},
                                         Case{"FolderWritableByOthers", 0777, 0755, false},
                                         Case{"FolderWritableByItsGroup", 0775, 0755, false},
                                         Case{"StickyFolderWritableByAll", 01777, 0755, false},
                                         Case{"FileWritableByOthers", 0755, 0757, false},
                                         Case{"FileWritableByItsGroup", 0755, 0775, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramStartCheck, WhatIsNoProgramToStart)
{
    const TempFolder temporary;
    EXPECT_TRUE(ProgramStartRefusal("relative/program"));
    EXPECT_TRUE(ProgramStartRefusal(temporary.path() / "missing"));
    fs::create_directory(temporary.path() / "folder");
    EXPECT_TRUE(ProgramStartRefusal(temporary.path() / "folder"));
}

// A link in a folder of ours to a program in a folder anyone can write to.
TEST(ProgramStartCheck, ALinkIsCheckedWhereItLeads)
{
    const TempFolder temporary;
    const fs::path open = temporary.path() / "open";
    const fs::path ours = temporary.path() / "ours";
    fs::create_directory(open);
    fs::create_directory(ours);
    std::ofstream(open / "program") << "#!/bin/sh\n";
    ::chmod((open / "program").c_str(), 0755);
    ::chmod(ours.c_str(), 0755);
    fs::create_symlink(open / "program", ours / "program");
    ::chmod(open.c_str(), 0755);
    EXPECT_FALSE(ProgramStartRefusal(ours / "program"));
    ::chmod(open.c_str(), 0777);
    EXPECT_TRUE(ProgramStartRefusal(ours / "program"));
}

TEST(ProgramStartCheck, AFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const TempFolder temporary;
    const fs::path folder = temporary.path() / "theirs";
    fs::create_directory(folder);
    std::ofstream(folder / "program") << "#!/bin/sh\n";
    ::chmod((folder / "program").c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const auto refused = ProgramStartRefusal(folder / "program");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("owned by user 65534"), std::string::npos) << *refused;
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown((folder / "program").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ProgramStartRefusal(folder / "program"));
}

// The folders above the program's own, and links on the way (each case in a temporary folder T
// of ours, under the system's sticky /tmp).
TEST(ProgramStartCheck, EveryFolderUpToTheRootAndEveryLinkOnTheWay)
{
    const bool asRoot = ::geteuid() == 0;
    // A folder with `mode` (given after it is made: the umask does not count), and its owner.
    const auto folder = [](const fs::path& path, mode_t mode, uid_t owner = ::geteuid()) {
        fs::create_directories(path);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        }
    };
    const auto program = [](const fs::path& path) {
        std::ofstream(path) << "#!/bin/sh\n";
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0) << path;
        return path;
    };
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<fs::path(const fs::path&)> make;  // the program's path as given
        const char* refusal;                            // nullptr: started
    };
    const Case cases[] = {
        {"an ancestor writable by others", false,
         [&](const fs::path& t) {
             folder(t / "open", 0777);
             folder(t / "open/app/bin", 0755);
             return program(t / "open/app/bin/program");
         },
         "/open: writable by others (mode 0777)"},
        {"an ancestor writable by its group", false,
         [&](const fs::path& t) {
             folder(t / "shared", 0775);
             folder(t / "shared/bin", 0755);
             return program(t / "shared/bin/program");
         },
         "/shared: writable by others (mode 0775)"},
        {"a sticky ancestor with a folder of ours below", false,
         [&](const fs::path& t) {
             folder(t / "sticky", 01777);
             folder(t / "sticky/app/bin", 0755);
             return program(t / "sticky/app/bin/program");
         },
         nullptr},
        {"a sticky ancestor with a folder of another user below", true,
         [&](const fs::path& t) {
             folder(t / "sticky", 01777);
             folder(t / "sticky/theirs", 0755, nobody);
             folder(t / "sticky/theirs/bin", 0755);
             return program(t / "sticky/theirs/bin/program");
         },
         "/sticky/theirs: owned by user 65534"},
        {"an ancestor of another user", true,
         [&](const fs::path& t) {
             folder(t / "theirs", 0755, nobody);
             folder(t / "theirs/bin", 0755);
             return program(t / "theirs/bin/program");
         },
         "/theirs: owned by user 65534"},
        {"a link to a program under an ancestor writable by others", false,
         [&](const fs::path& t) {
             folder(t / "open", 0777);
             folder(t / "open/deep/bin", 0755);
             folder(t / "ours", 0755);
             fs::create_symlink(program(t / "open/deep/bin/program"), t / "ours/program");
             return t / "ours/program";
         },
         "/open: writable by others (mode 0777)"},
        {"a linked folder on the way into one under an ancestor writable by others", false,
         [&](const fs::path& t) {
             folder(t / "open", 0777);
             folder(t / "open/bin", 0755);
             program(t / "open/bin/program");
             folder(t / "ours", 0755);
             fs::create_symlink("../open/bin", t / "ours/bin");
             return t / "ours/bin/program";
         },
         "/open: writable by others (mode 0777)"},
        {"a link of ours under an ancestor writable by others, to a place of ours", false,
         [&](const fs::path& t) {
             folder(t / "safe/bin", 0755);
             program(t / "safe/bin/program");
             folder(t / "open", 0777);
             folder(t / "open/sub", 0755);
             fs::create_symlink(t / "safe/bin/program", t / "open/sub/program");
             return t / "open/sub/program";
         },
         "/open: writable by others (mode 0777)"},
        {"a link to a link in a folder writable by others", false,
         [&](const fs::path& t) {
             folder(t / "safe/bin", 0755);
             program(t / "safe/bin/program");
             folder(t / "middle", 01777);
             fs::create_symlink(t / "safe/bin/program", t / "middle/program");
             folder(t / "ours", 0755);
             fs::create_symlink(t / "middle/program", t / "ours/program");
             return t / "ours/program";
         },
         "/middle: writable by others (mode 1777)"},
        {"links of ours between folders of ours", false,
         [&](const fs::path& t) {
             folder(t / "safe/bin", 0755);
             program(t / "safe/bin/program");
             folder(t / "ours", 0755);
             fs::create_symlink("../safe/bin", t / "ours/bin");
             fs::create_symlink(t / "ours/bin/program", t / "ours/program");
             return t / "ours/program";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !asRoot)
            continue;  // only root can give a folder to another user
        const TempFolder temporary;
        const fs::path given = c.make(temporary.path());
        const auto refused = ProgramStartRefusal(given);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refused) << *refused;
        } else {
            EXPECT_EQ(refused.value_or("started"), temporary.path().string() + c.refusal);
        }
        // The temporary folder can be removed again.
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path()))
            if (!entry.is_symlink() && entry.is_directory())
                ::chmod(entry.path().c_str(), 0700);
    }
}

}  // namespace
