/*
 * Tests WriteFileAtomically and RemoveStaleTemporaryFiles on real temporary folders. WriteText and
 * WriteAtomically turn strings into files, and Names lists a folder's entries, hidden ones
 * included, so each check compares against a set of expected names. One test kills a write at each
 * system call and requires that the target holds either the whole old text or the whole new text.
 * Others check which names the clean-up treats as temporary files, that it leaves everything alone
 * while a write holds the folder lock, that it never takes a running writer's file, and that a
 * folder lock kept by another program delays a write only briefly.
 */
#include "platform/AtomicFile.h"
#include "tests/support/crash/KillPoints.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/wait/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode with truncation makes the file hold exactly `text`; the temporary stream closes
    // at the end of the statement, so the file is complete before the caller's next step reads or
    // renames it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::error_code WriteAtomically(const fs::path& path, const std::string& text)
{
    // Passes the string's characters as a byte span without building a second buffer; 0600 is the
    // mode asked for the written file.
    return WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600);
}

// A set makes comparisons independent of directory order, and the iterator lists dot-files, which
// is where leftover temporary files show up.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(AtomicFile, WriteKilledAnywhereLeavesTheOldOrNewFileAndATemporaryFileTheCleanUpRemoves)
{
    TempFolder folder;
    const fs::path target = folder.path() / "settings.cfg";
    const std::string before(5000, 'o');
    const std::string after(7000, 'n');
    bool sawTemporary = false;
    // The first lambda rebuilds the folder with the 5000-byte old text before each run, the second
    // is the write that gets killed, and the third checks the folder after the kill at call n.
    const int points = KillAtEachSystemCall(
        [&] {
            fs::remove_all(folder.path());
            fs::create_directory(folder.path());
            WriteText(target, before);
        },
        [&] { WriteAtomically(target, after); },
        [&](int n) {
            const std::string text = ReadText(target);
            EXPECT_TRUE(text == before || text == after) << "killed at call " << n;
            // More than one name means the write died after creating its temporary file; the test
            // later demands at least one such point, so the clean-up is proven against a real
            // leftover.
            sawTemporary |= Names(folder.path()).size() > 1;
            // Cleaning after each kill leaves only settings.cfg, so every kill point starts its
            // check from the same folder.
            RemoveStaleTemporaryFiles(folder.path(), "settings.cfg");
            EXPECT_EQ(Names(folder.path()), std::set<std::string>{"settings.cfg"}) << "killed at call " << n;
        });
    if (points < 0)
        GTEST_SKIP() << "this system does not let a process trace its child";
    EXPECT_TRUE(sawTemporary);
    EXPECT_EQ(ReadText(target), after);
}

TEST(AtomicFile, CleanUpRemovesOnlyTemporaryFilesAndWaitsForNoWrite)
{
    TempFolder folder;
    const fs::path& at = folder.path();
    // Each kept name misses the temporary pattern the test expects (dot, file name, dot, six
    // letters or digits) in one way: no leading dot, three characters, a trailing dot, a hyphen,
    // no suffix at all, or a plain hidden name.
    const std::vector<std::string> kept{"data",        ".lock",        ".data.Ab3", ".data.Ab3x5Z.",
                                        "data.Ab3x5Z", ".data.Ab-x5Z", ".other"};
    for (const auto& name : kept)
        WriteText(at / name, "x");
    WriteText(at / ".data.Ab3x5Z", "stale");
    WriteText(at / ".other.k9Lm2Q", "stale, of another file");
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({".data.Ab3x5Z", ".other.k9Lm2Q"});

    // While a write into the folder runs, its temporary file cannot be told from a dead one's:
    // the clean-up leaves everything for the next time.
    const int writing = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    // A shared flock on the folder's descriptor is how the test marks a write as running; while it
    // is held, even the stale ".data.Ab3x5Z" must survive.
    ASSERT_EQ(::flock(writing, LOCK_SH), 0);
    RemoveStaleTemporaryFiles(at, "data");
    EXPECT_EQ(Names(at), expected);
    ::close(writing);

    // With the descriptor closed the lock is gone, so the stale temporary of "data" goes, while
    // ".other.k9Lm2Q" stays because only "data" was named.
    expected.erase(".data.Ab3x5Z");
    RemoveStaleTemporaryFiles(at, "data");
    EXPECT_EQ(Names(at), expected);

    // Without a name, the temporary files of every file of the folder.
    expected.erase(".other.k9Lm2Q");
    RemoveStaleTemporaryFiles(at);
    EXPECT_EQ(Names(at), expected);
}

// Only regular files are temporary files: a link or a folder of such a name stays.
TEST(AtomicFile, CleanUpLeavesLinksAndFoldersAlone)
{
    TempFolder folder;
    const fs::path& at = folder.path();
    WriteText(at / "data", "x");
    fs::create_symlink(at / "data", at / ".data.Lk3x5Z");
    fs::create_directory(at / ".data.Dr3x5Z");
    WriteText(at / ".data.Fl3x5Z", "stale");
    RemoveStaleTemporaryFiles(at, "data");
    // The link and the folder fit the pattern and still stay; of the three candidates only the
    // regular file is removed.
    EXPECT_EQ(Names(at), (std::set<std::string>{"data", ".data.Lk3x5Z", ".data.Dr3x5Z"}));
}

// A clean-up running beside writers never takes a running write's temporary file.
TEST(AtomicFile, CleanUpBesideRunningWritesCostsNoWrite)
{
    TempFolder folder;
    const fs::path target = folder.path() / "data";
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::string reasons;
    std::vector<std::thread> writers;
    // Three writers, 300 writes each, of 4096 bytes of one letter cycling a to z, keep temporary
    // files appearing throughout the cleaner's run.
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                if (const auto error = WriteAtomically(target, std::string(4096, static_cast<char>('a' + i % 26)))) {
                    ++failures;
                    // The failure count is atomic, but appending to the shared message string
                    // needs the mutex.
                    const std::lock_guard lock(mutex);
                    reasons += error.message() + "\n";
                }
        });
    std::thread cleaner([&] {
        // The cleaner loops until every writer has joined, so its passes overlap the writers'
        // whole run.
        while (!stop)
            RemoveStaleTemporaryFiles(folder.path(), "data");
    });
    for (auto& writer : writers)
        writer.join();
    stop = true;
    cleaner.join();
    EXPECT_EQ(failures.load(), 0) << reasons;
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"data"});
}

// Whoever can read a folder can hold its lock: a write waits for it only a short while and then
// goes on without, however long another program keeps it.
TEST(AtomicFile, AWriteDoesNotWaitForAFolderLockThatAnotherProgramKeeps)
{
    using namespace kestrum::test;
    TempFolder folder;
    const fs::path target = folder.path() / "data";
    WriteText(target, "old");
    // The folder lock stays held for the whole write, as the test's name says another program
    // would keep it.
    LockHolder holder(folder.path());
    ASSERT_TRUE(holder.Holds());

    std::error_code error;
    std::chrono::steady_clock::duration took{};
    // The lambda's start and end times bound the write's duration, and the assertion below reads
    // the helper's result as whether the write finished while the lock was still held.
    const bool endedWhileHeld = EndsWhileHeld(
        holder,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            error = WriteAtomically(target, "new");
            took = std::chrono::steady_clock::now() - start;
        },
        "the write");
    ASSERT_TRUE(endedWhileHeld) << "the write waited for the folder lock's holder";
    EXPECT_FALSE(error) << error.message();
    // The write may wait a short while for the lock, but it must finish within kTimeOutSlack.
    EXPECT_LT(took, kTimeOutSlack);
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"data"});
}

}  // namespace
