// Which programs may be started: only a regular file that, with the folder it is in, belongs to
// root or this user and is writable by nobody else, wherever links lead.
#include "platform/ProgramStartCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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

}  // namespace
