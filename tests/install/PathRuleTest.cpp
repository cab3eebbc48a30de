// The scripts' rule for a path (packaging/path-rule.bash: the setup command's and
// scripts/relying-party-files') is the program's own (platform/ProgramStartCheck.cpp): for each
// path below, as a file and as a folder, both pass it or both refuse it with the same words. A
// file that passed is read by the rule file's read_bounded: once, without waiting, and only when
// the regular file looked at is the one read.
#include "platform/ProgramStartCheck.h"

#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bash side of every comparison: both tests source this file and call its functions by name.
const std::string kRule = std::string(KESTRUM_SOURCE_DIR) + "/packaging/path-rule.bash";
// The owner given to folders, links and files meant to belong to another user; only root can hand
// them over, so the cases that use it need root.
constexpr uid_t kNobody = 65534;

// The bash rule's verdict: empty when the path passes, else the words of its refusal.
std::string BashRefusal(const TempFolder& temp, const char* kind, const fs::path& path)
{
    // One output file per temporary folder. It is removed first so that words left by an earlier
    // call cannot be read as this call's refusal.
    const fs::path output = temp.path() / "refusal";
    fs::remove(output);
    // Under sudo the bash rule takes the user who ran it for the caller too; the program does not.
    const int status = kestrum::test::Run(
        "env", {"-u", "SUDO_UID", "bash", "-c", R"(source "$0" && path_refusal "$1" "$2")", kRule, kind, path.string()},
        {output});
    // The run's exit status decides the verdict. The words only matter on a refusal, and their one
    // trailing line break is dropped to match the program's text.
    std::string text = ReadText(output);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Any nonzero status counts as a refusal: for example, status 1 with "not ours\n" gives
    // "refused: not ours". Status 0 gives an empty string even if something was written.
    return status == 0 ? std::string() : "refused: " + text;
}

// The program's verdict in the same form as BashRefusal's: no refusal gives an empty string, so a
// pass on both sides compares equal.
std::string ProgramRefusal(const std::optional<std::string>& refusal)
{
    return refusal ? "refused: " + *refusal : std::string();
}

TEST(PathRule, TheScriptsWalkAPathAsTheProgramDoes)
{
    // Decides whether the cases marked needsRoot can be built; the others run for any user.
    const bool asRoot = ::geteuid() == 0;
    // The mode is set after creation so the exact bits hold whatever the umask. Only the last
    // folder of the path gets them; folders created above it keep their defaults.
    const auto folder = [](const fs::path& path, mode_t mode, uid_t owner = ::geteuid()) {
        fs::create_directories(path);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        }
    };
    // Returns its path so a case can pass it straight to link or build a name below it.
    const auto file = [](const fs::path& path, mode_t mode = 0644) {
        std::ofstream(path) << "text\n";
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    };
    // lchown changes the owner of the link itself, not of the file it points to.
    const auto link = [](const fs::path& target, const fs::path& path, uid_t owner = ::geteuid()) {
        fs::create_symlink(target, path);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
        }
        return path;
    };
    struct Case {
        const char* name;
        bool needsRoot;
        // Builds the case's layout under the folder it is given, and returns the path that both
        // rules are asked about.
        std::function<fs::path(const fs::path&)> make;  // the path as given
    };
    const Case cases[] = {
        {"a file in a folder of ours", false,
         [&](const fs::path& t) {
             folder(t / "ours", 0755);
             return file(t / "ours/file");
         }},
        {"a file others can write", false,
         [&](const fs::path& t) {
             folder(t / "ours", 0755);
             return file(t / "ours/file", 0646);
         }},
        {"a folder others can write", false,
         [&](const fs::path& t) {
             folder(t / "open", 0777);
             return t / "open";
         }},
        {"an ancestor writable by its group", false,
         [&](const fs::path& t) {
             folder(t / "shared", 0775);
             folder(t / "shared/sub", 0755);
             return file(t / "shared/sub/file");
         }},
        {"a sticky ancestor with a folder of ours below", false,
         [&](const fs::path& t) {
             folder(t / "sticky", 01777);
             folder(t / "sticky/ours", 0755);
             return file(t / "sticky/ours/file");
         }},
        {"a file of ours right in a sticky folder", false,
         [&](const fs::path& t) {
             folder(t / "sticky", 01777);
             return file(t / "sticky/file");
         }},
        {"a link of ours to a file under an ancestor writable by others", false,
         [&](const fs::path& t) {
             folder(t / "open", 0777);
             folder(t / "open/deep", 0755);
             folder(t / "ours", 0755);
             return link(file(t / "open/deep/file"), t / "ours/file");
         }},
        {"a relative link on the way into a folder under one writable by others", false,
         [&](const fs::path& t) {
             // The whole chain is created first, then only "open" is opened to all. Calling folder
             // on "open" alone would leave "sub" to be created later with default bits.
             folder(t / "open/sub", 0755);
             ::chmod((t / "open").c_str(), 0777);
             file(t / "open/sub/file");
             folder(t / "ours", 0755);
             link("../open/sub", t / "ours/sub");
             return t / "ours/sub/file";
         }},
        {"links of ours between folders of ours, and a way back up", false,
         [&](const fs::path& t) {
             folder(t / "safe/sub", 0755);
             file(t / "safe/sub/file");
             folder(t / "ours", 0755);
             link("../safe/sub", t / "ours/sub");
             link(t / "ours/sub/file", t / "ours/file");
             // The ".." and "." make the rules walk back up through "ours" before reaching the
             // link.
             return t / "ours/../ours/./file";
         }},
        {"a path ending in a way back up", false,
         [&](const fs::path& t) {
             folder(t / "ours/sub", 0755);
             return t / "ours/sub/..";
         }},
        {"a file on the way", false,
         [&](const fs::path& t) {
             folder(t / "ours", 0755);
             // Asks for a name below a regular file, so the walk meets a file where a folder
             // should be.
             return file(t / "ours/file") / "name";
         }},
        {"nothing there", false, [&](const fs::path& t) { return t / "missing/name"; }},
        {"links in a loop", false,
         [&](const fs::path& t) {
             // Each link points at the other, so resolving either never reaches a real file.
             link(t / "b", t / "a");
             link(t / "a", t / "b");
             return t / "a";
         }},
        {"a pipe", false,
         [&](const fs::path& t) {
             EXPECT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
             return t / "pipe";
         }},
        {"a link to a device", false, [&](const fs::path& t) { return link("/dev/zero", t / "zero"); }},
        {"a relative path", false, [&](const fs::path&) { return fs::path("relative/name"); }},
        {"the root", false, [&](const fs::path&) { return fs::path("/"); }},
        {"an ancestor of another user", true,
         [&](const fs::path& t) {
             folder(t / "theirs", 0755, kNobody);
             folder(t / "theirs/sub", 0755);
             return file(t / "theirs/sub/file");
         }},
        {"a link of another user in a sticky folder", true,
         [&](const fs::path& t) {
             folder(t / "sticky", 01777);
             folder(t / "ours", 0755);
             file(t / "ours/file");
             link(t / "ours", t / "sticky/theirs", kNobody);
             return t / "sticky/theirs/file";
         }},
        {"a file of another user", true,
         [&](const fs::path& t) {
             folder(t / "ours", 0755);
             const fs::path path = file(t / "ours/file");
             EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
             return path;
         }},
    };
    // Counts the cases actually compared, so a run that skipped them all fails.
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !asRoot)
            continue;  // only root can give a folder to another user
        // A fresh temporary folder per case keeps layouts and the refusal file from mixing.
        const TempFolder temp;
        const fs::path layout = temp.path() / "t";
        fs::create_directory(layout);
        // The path may be relative or "/", so it need not lie under the layout.
        const fs::path given = c.make(layout);
        // The same path is checked both ways: ProgramStartRefusal against the bash rule's "file"
        // kind, and FolderUseRefusal against its "folder" kind.
        EXPECT_EQ(ProgramRefusal(ProgramStartRefusal(given)), BashRefusal(temp, "file", given)) << given;
        EXPECT_EQ(ProgramRefusal(FolderUseRefusal(given)), BashRefusal(temp, "folder", given)) << given;
        ++compared;
        // The temporary folder can be removed again.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
            if (!entry.is_symlink() && entry.is_directory())
                ::chmod(entry.path().c_str(), 0700);
    }
    // Without root the cases through another user's folder, link or file were skipped, and the run
    // says so.
    if (!asRoot)
        std::printf("not root: the paths through another user's folder, link or file were not compared\n");
    EXPECT_GT(compared, 0);
}

// read_bounded with something else put in the file's place between its look and its read (the
// read, dd, is a function of the test's that swaps first): a pipe is opened without waiting on a
// writer, and what was read from it, or from another file, is refused.
TEST(PathRule, AFileSwappedBeforeItsReadIsRefusedWithoutWaiting)
{
    const TempFolder temp;
    struct Case {
        const char* name;
        // When empty, swap stays an empty path, and the script's dd then runs without moving
        // anything.
        std::function<fs::path(const fs::path&)> swapIn;  // what takes the file's place; empty: nothing
        // The exit status read_bounded must end with, and a piece of text its output must contain.
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"nothing", nullptr, 0, "the file's text\n"},
        {"a pipe",
         [](const fs::path& t) {
             EXPECT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
             return t / "pipe";
         },
         1, "was replaced while it was read"},
        {"another file",
         [](const fs::path& t) {
             std::ofstream(t / "other") << "another text\n";
             return t / "other";
         },
         1, "was replaced while it was read"},
    };
    // Each case gets a numbered folder of its own, so the pipe or other file of one case cannot
    // meet another's.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.path() / std::to_string(index++);
        fs::create_directory(folder);
        const fs::path file = folder / "input";
        // The text the "nothing" case expects back whole from read_bounded.
        std::ofstream(file) << "the file's text\n";
        const fs::path swap = c.swapIn ? c.swapIn(folder) : fs::path();
        const fs::path output = folder / "output";
        // fail is redefined to print its words and exit 1, so a refusal shows up as status 1 with
        // the message in the output. dd is wrapped so that the swap lands over the file just
        // before the real dd reads it.
        const int status = kestrum::test::Run("bash",
                                              {"-c", R"(source "$0"
fail() { echo "$*"; exit 1; }
file=$1 swap=$2
dd() { [ -z "$swap" ] || mv -f -- "$swap" "$file"; command dd "$@"; }
read_bounded "" "$file" 100)",
                                               kRule, file.string(), swap.string()},
                                              {output});
        // The output goes into the failure message, so a mismatch shows what the script printed.
        EXPECT_EQ(c.status, status) << ReadText(output);
        // Only a substring is required, since the refusal may carry more words around it.
        EXPECT_NE(std::string::npos, ReadText(output).find(c.output)) << ReadText(output);
    }
}

}  // namespace
