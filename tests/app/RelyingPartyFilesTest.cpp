// scripts/relying-party-files writes the three files the setup command takes, into a folder of
// the user's that nobody else can write: a link planted there is replaced, not written through;
// a file left from before ends with mode 0600 like the others; a service that takes the request
// and never answers is given up after the script's time limit. Its input file is read as the
// setup command reads its inputs: by the whole path's rule, a regular file only, without
// waiting, bounded.
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace kestrum::test;

const std::string kScript = std::string(KESTRUM_SOURCE_DIR) + "/scripts/relying-party-files";

// A relying party as the service gives it (its bundle is any base64 here: the script does not open it).
std::string RelyingPartyJson()
{
    return R"({"channel_code":"EXTERNAL_RP","channel_p12_pw":"24681357","channel_userpw":"24681357",)"
           R"("channel_sig":"c2lnbmF0dXJl","channel_p12_data":"YnVuZGxlIGJ5dGVz"})";
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(RelyingPartyFiles, WritesNothingThroughALinkAndEveryFileEndsPrivate)
{
    const TempFolder temp;
    const fs::path source = temp.path() / "relying-party.json";
    std::ofstream(source) << RelyingPartyJson();
    const fs::path victim = temp.path() / "bashrc";
    std::ofstream(victim) << "# the user's own\n";
    const fs::path folder = temp.path() / "rp";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::create_symlink(victim, folder / "rp.p12");
    std::ofstream(folder / "rp-password.txt") << "old\n";
    fs::permissions(folder / "rp-password.txt", fs::perms(0644));

    ASSERT_EQ(0, kestrum::test::Run(kScript, {source.string(), folder.string()}));
    EXPECT_EQ("# the user's own\n", ReadText(victim));
    EXPECT_EQ("bundle bytes", ReadText(folder / "rp.p12"));
    EXPECT_EQ("24681357\n", ReadText(folder / "rp-password.txt"));
    EXPECT_EQ("c2lnbmF0dXJl\n", ReadText(folder / "rp-signature.txt"));
    for (const char* name : {"rp.p12", "rp-password.txt", "rp-signature.txt"}) {
        EXPECT_TRUE(S_ISREG(ModeOf(folder / name))) << name;
        EXPECT_EQ(0600u, ModeOf(folder / name) & 07777) << name;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(3u, entries) << "temporary files were left";
}

// A folder that others can write is refused, naming why; a link of the user's to a private
// folder is taken, as the setup command takes it; a missing one is made private.
TEST(RelyingPartyFiles, TheFolderMustBeTheUsersAlone)
{
    const TempFolder temp;
    const fs::path source = temp.path() / "relying-party.json";
    std::ofstream(source) << RelyingPartyJson();
    struct Case {
        const char* name;
        mode_t mode;  // 0: a link to a private folder
        bool refused;
    };
    const Case cases[] = {
        {"writable by everyone", 01777, true},
        {"writable by the group", 0770, true},
        {"a link to a private folder", 0, false},
        {"private", 0700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.path() / c.name;
        if (c.mode == 0) {
            fs::create_directory(temp.path() / "linked");
            fs::create_directory_symlink(temp.path() / "linked", folder);
        } else {
            fs::create_directory(folder);
            ASSERT_EQ(0, ::chmod(folder.c_str(), c.mode));
        }
        const fs::path output = temp.path() / (std::string(c.name) + ".out");
        const int status = kestrum::test::Run(kScript, {source.string(), folder.string()}, {output});
        EXPECT_EQ(c.refused, status != 0);
        EXPECT_EQ(c.refused, !fs::exists(folder / "rp.p12"));
        if (c.refused) {
            EXPECT_NE(std::string::npos, ReadText(output).find(folder.string())) << ReadText(output);
        }
    }
    const fs::path made = temp.path() / "made" / "rp";
    ASSERT_EQ(0, kestrum::test::Run(kScript, {source.string(), made.string()}));
    EXPECT_EQ(0700u, ModeOf(made) & 07777);
}

// As root: a folder or link of another user anywhere on the way makes the script stop, naming
// it, before it makes or writes anything (that user could otherwise swap the folder between the
// check and the writing, and have root write through a link of theirs).
TEST(RelyingPartyFiles, AnotherUsersFolderOrLinkOnTheWayIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const uid_t nobody = 65534;
    const TempFolder temp;
    const fs::path source = temp.path() / "relying-party.json";
    std::ofstream(source) << RelyingPartyJson();
    const fs::path theirs = temp.path() / "theirs";
    const fs::path sticky = temp.path() / "sticky";
    const fs::path mine = temp.path() / "mine";
    for (const fs::path& folder : {theirs, theirs / "rp", sticky, mine})
        fs::create_directory(folder);
    ASSERT_EQ(0, ::chmod(sticky.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(mine.c_str(), 0700));
    ASSERT_EQ(0, ::chown(theirs.c_str(), nobody, nobody));
    fs::create_directory_symlink(mine, sticky / "link");
    ASSERT_EQ(0, ::lchown((sticky / "link").c_str(), nobody, nobody));
    struct Case {
        const char* name;
        fs::path folder;
        fs::path refused;  // the path named
    };
    const Case cases[] = {
        {"a folder of root's below theirs", theirs / "rp", theirs},
        {"a missing folder below theirs", theirs / "new" / "rp", theirs},
        {"their link in a sticky folder", sticky / "link", sticky / "link"},
        {"below their link in a sticky folder", sticky / "link" / "rp", sticky / "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = temp.path() / "out";
        fs::remove(output);
        EXPECT_NE(0, kestrum::test::Run(kScript, {source.string(), c.folder.string()}, {output}));
        EXPECT_NE(std::string::npos, ReadText(output).find(c.refused.string() + ": owned by user 65534"))
            << ReadText(output);
    }
    EXPECT_TRUE(fs::is_empty(theirs / "rp"));
    EXPECT_FALSE(fs::exists(theirs / "new"));
    EXPECT_TRUE(fs::is_empty(mine));
}

// Whatever listens on the address may be another program: one that takes the connection and
// never answers is given up within the script's time limit of 10 seconds.
TEST(RelyingPartyFiles, AServiceThatNeverAnswersIsGivenUp)
{
    const TempFolder temp;
    const HeldPort silent;  // listens, accepts nothing, answers nothing
    ASSERT_TRUE(silent.Held());
    const fs::path output = temp.path() / "out";
    constexpr auto kScriptTimeOut = std::chrono::seconds(10);
    const auto started = std::chrono::steady_clock::now();
    const pid_t script = Spawn(
        kScript, {"http://127.0.0.1:" + std::to_string(silent.Port()), (temp.path() / "rp").string()}, {output, true});
    ASSERT_GT(script, 0);
    const int status = WaitForExit(script);
    if (status == -1)
        Stop(script, true);
    EXPECT_NE(-1, status) << "still waiting after the limit of every wait";
    EXPECT_LT(std::chrono::steady_clock::now() - started, kScriptTimeOut + kTimeOutSlack);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, ReadText(output).find("within 10 seconds")) << ReadText(output);
    EXPECT_FALSE(fs::exists(temp.path() / "rp" / "rp.p12"));
}

// An input that is not a regular file of the user's in folders only the user can change is
// refused at once, saying why, and nothing is made: a pipe (which a read would wait on for ever),
// a link to a device, a file that others can write or in a folder they can write, one beyond the
// bound and, as root, one in another user's folder.
TEST(RelyingPartyFiles, TheInputIsReadAsTheSetupCommandReadsItsInputs)
{
    const bool asRoot = ::geteuid() == 0;
    const uid_t nobody = 65534;
    const auto file = [](const fs::path& path, mode_t mode, const std::string& text = RelyingPartyJson()) {
        std::ofstream(path) << text;
        EXPECT_EQ(0, ::chmod(path.c_str(), mode)) << path;
        return path;
    };
    const auto folder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        EXPECT_EQ(0, ::chmod(path.c_str(), mode)) << path;
        return path;
    };
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<fs::path(const fs::path&)> make;  // the input, in the given folder
        std::string named;                              // what the refusal says
    };
    const Case cases[] = {
        {"a pipe", false,
         [](const fs::path& t) {
             EXPECT_EQ(0, ::mkfifo((t / "pipe").c_str(), 0600));
             return t / "pipe";
         },
         "pipe: not a regular file"},
        {"a link to a device", false,
         [](const fs::path& t) {
             fs::create_symlink("/dev/zero", t / "zero");
             return t / "zero";
         },
         "/dev/zero: not a regular file"},
        {"a file others can write", false, [&](const fs::path& t) { return file(t / "open.json", 0646); },
         "open.json: writable by others"},
        {"a file in a folder others can write", false,
         [&](const fs::path& t) { return file(folder(t / "open", 0777) / "rp.json", 0644); },
         "open: writable by others"},
        {"a file beyond the bound", false,
         [&](const fs::path& t) { return file(t / "large.json", 0600, std::string(1048577, ' ')); },
         "more than 1048576 bytes"},
        {"a file in another user's folder", true,
         [&](const fs::path& t) {
             const fs::path theirs = folder(t / "theirs", 0755);
             EXPECT_EQ(0, ::chown(theirs.c_str(), nobody, nobody));
             return file(theirs / "rp.json", 0644);
         },
         "theirs: owned by user 65534"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !asRoot) {
            std::printf("not root: %s is not tried\n", c.name);
            continue;
        }
        const TempFolder temp;
        const fs::path input = c.make(folder(temp.path() / "in", 0700));
        const fs::path output = temp.path() / "out";
        const fs::path written = temp.path() / ("rp-" + std::to_string(index++));
        const pid_t script = Spawn(kScript, {input.string(), written.string()}, {output, true});
        ASSERT_GT(script, 0);
        const int status = WaitForExit(script);
        if (status == -1)
            Stop(script, true);
        EXPECT_EQ(1, status) << ReadText(output);
        EXPECT_NE(std::string::npos, ReadText(output).find(c.named)) << ReadText(output);
        EXPECT_FALSE(fs::exists(written)) << "made the folder";
        // The temporary folder can be removed again.
        ::chmod((temp.path() / "in").c_str(), 0700);
    }
}

// The user's own input swapped for a pipe and back as fast as the system can, while the script
// runs again and again: the script never waits on the pipe, and what it writes is the file's.
TEST(RelyingPartyFiles, AnInputSwappedForAPipeNeverHoldsTheScriptUp)
{
    const TempFolder temp;
    const fs::path input = temp.path() / "rp.json";
    const fs::path pipe = temp.path() / "pipe";
    std::ofstream(input) << RelyingPartyJson();
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    struct Swapper {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Swapper()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } swapper;
    swapper.thread = std::thread([&] {
        while (!swapper.stop)
            ::renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, pipe.c_str(), RENAME_EXCHANGE);
    });
    constexpr int kRuns = 60;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path output = temp.path() / ("out-" + std::to_string(run));
        const fs::path written = temp.path() / ("rp-" + std::to_string(run));
        const pid_t script = Spawn(kScript, {input.string(), written.string()}, {output, true});
        ASSERT_GT(script, 0);
        const int status = WaitForExit(script);
        if (status == -1)
            Stop(script, true);
        ASSERT_NE(-1, status) << "run " << run << " still waited after the limit of every wait";
        if (status == 0) {
            EXPECT_EQ("24681357\n", ReadText(written / "rp-password.txt")) << "run " << run;
        }
    }
}

}  // namespace
