#include "core/WriteLog.h"

#include "app/gallery/installation/TestInstallation.h"
#include "platform/UserName.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const std::string kIndent(15, ' ');

TEST(LogLineFormat, RewritesLineBreaksAndPrefixesTheTime)
{
    std::tm t{};
    t.tm_year = 121;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    const std::string prefix = "12/03 09:05:07 ";
    struct Case {
        std::string format;
        std::string line;
    };
    const Case cases[] = {
        {"RESTful return {getTwoFactorMethod}: %i\n", "RESTful return {getTwoFactorMethod}: %i\r\n"},
        {"one\ntwo", "one\r\n" + kIndent + "two\r\n"},
        {"one\ntwo\n", "one\r\n" + kIndent + "two\r\n"},
        {"ends\r\n", "ends\r\n"},
        {"x\r\ny", "x\r\n" + kIndent + "y\r\n"},
        {"", "\r\n"},
        {"a\n\nb", "a\r\n" + kIndent + "\r\n" + kIndent + "b\r\n"},
        {"no break", "no break\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefix + c.line, BuildLogLineFormat(c.format, t)) << c.format;
}

class Logger : public ::testing::Test {
protected:
    void TearDown() override { SetLogClockForTesting({}); }
    // 2024-02-29 plus the given seconds, UTC.
    static std::chrono::system_clock::time_point At(long long secondsIntoDay)
    {
        return std::chrono::system_clock::from_time_t(1709164800 + secondsIntoDay);
    }
    std::filesystem::path FileOf(const char* date, const std::filesystem::path& folder) const
    {
        return folder / (std::string(date) + "-KestrumManager-" + GetWindowsUserName() + ".log");
    }

    TestInstallation installation;
    const ScopedTimeZone m_zone{"UTC0"};
};

TEST_F(Logger, OneFilePerLocalDay)
{
    SetLogClockForTesting([] { return At(86399); });
    WriteLog("RESTful return {getTwoFactorMethod}: %i\n", 200);
    SetLogClockForTesting([] { return At(86400); });
    WriteLog("after %s", "midnight");

    EXPECT_EQ("02/29 23:59:59 RESTful return {getTwoFactorMethod}: 200\r\n",
              ReadTestFile(FileOf("20240229", installation.LogsFolder())));
    EXPECT_EQ("03/01 00:00:00 after midnight\r\n", ReadTestFile(FileOf("20240301", installation.LogsFolder())));
    EXPECT_EQ("20240301", GetDateString());
}

TEST_F(Logger, LinesAppendAndTheFormatKeepsItsLineBreaks)
{
    SetLogClockForTesting([] { return At(3600); });
    WriteLog("first\nsecond");
    WriteLog("value: %s\n", "a b");
    EXPECT_EQ("02/29 01:00:00 first\r\n" + kIndent + "second\r\n" + "02/29 01:00:00 value: a b\r\n",
              ReadTestFile(FileOf("20240229", installation.LogsFolder())));
}

// Text arguments come from outside (a service's description, the provider's error, a file's
// name): their control characters are written escaped, so that no argument starts a line of its
// own; widths and precisions count as printf counts them, the rest is formatted as printf does.
TEST_F(Logger, ControlCharactersOfTextArgumentsAreWrittenEscaped)
{
    SetLogClockForTesting([] { return At(0); });
    struct Case {
        std::string argument;
        std::string written;
    };
    const Case cases[] = {
        {"x\r\n02/29 00:00:00 forged", "x\\r\\n02/29 00:00:00 forged"},
        {"a\nb", "a\\nb"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul"},  // the text ends at its NUL, as printf's does
        {"\x1b[2Jclear\x7f", "\\x1b[2Jclear\\x7f"},
        {"next\u0085line\u2028sep\u2029par", "next\\u0085line\\u2028sep\\u2029par"},
        {"Thông báo \\n <b>", "Thông báo \\n <b>"},  // text and a backslash as they are
    };
    for (const Case& c : cases) {
        const auto file = FileOf("20240229", installation.LogsFolder());
        std::filesystem::remove(file);
        WriteLog("said: %s\n", c.argument.c_str());
        EXPECT_EQ("02/29 00:00:00 said: " + c.written + "\r\n", ReadTestFile(file)) << c.written;
    }
    const auto file = FileOf("20240229", installation.LogsFolder());
    std::filesystem::remove(file);
    const char unterminated[] = {'a', '\n', 'b', 'c'};
    // The null text is meant: the log writes it as "(null)". GCC warns of it at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
    WriteLog("[%5s|%-6s|%.3s|%*s|%c|%c|%.*s|%d|%05.1f|%zu|%04o|%lx|%%|%s]", "a\nb", "cd", "ef\ngh", 4, "ij", 'k', '\r',
             2, unterminated, -7, 2.25, std::size_t{12}, 8u, 255ul, static_cast<const char*>(nullptr));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    EXPECT_EQ("02/29 00:00:00 [ a\\nb|cd    |ef\\n|  ij|k|\\r|a\\n|-7|002.2|12|0010|ff|%|(null)]\r\n",
              ReadTestFile(file));
}

TEST_F(Logger, WithoutLogsFolderLinesGoToTheDataFolder)
{
    std::filesystem::remove_all(installation.LogsFolder());
    SetLogClockForTesting([] { return At(0); });
    WriteLog("here");
    EXPECT_EQ("02/29 00:00:00 here\r\n", ReadTestFile(FileOf("20240229", installation.DataFolder())));
    EXPECT_EQ(FileOf("20240229", installation.DataFolder()), CurrentLogFilePath());
}

TEST_F(Logger, UnwritableFolderFallsBackToStandardError)
{
    SetLogClockForTesting([] { return At(0); });
    std::filesystem::create_directories(FileOf("20240229", installation.LogsFolder()));
    ::testing::internal::CaptureStderr();
    WriteLog("lost %d", 5);
    EXPECT_EQ("ERROR: no log file02/29 00:00:00 lost 5\r\n", ::testing::internal::GetCapturedStderr());
}

// A data folder that other users can write to (the setup's shared one): another user replaces
// the day's file, which the logger keeps open, by a link to a file of ours or to where a file
// would be made, by a file of their own, or by a pipe. Nothing is written through any of them;
// the line goes to the standard error, as for a file that cannot be opened, and the program
// goes on.
TEST_F(Logger, ADayFilePlantedByAnotherUserIsNotWrittenThrough)
{
    SetLogClockForTesting([] { return At(0); });
    const auto file = FileOf("20240229", installation.LogsFolder());
    const auto ours = installation.Root() / "ours.txt";
    const auto made = installation.Root() / "made.txt";
    const bool asRoot = ::geteuid() == 0;
    const uid_t other = 65534;  // nobody
    int pipeReader = -1;
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to a file of ours",
         [&] {
             std::filesystem::create_symlink(ours, file);
             if (asRoot) {
                 ASSERT_EQ(::lchown(file.c_str(), other, other), 0);
             }
         }},
        {"a link to where a file would be made", [&] { std::filesystem::create_symlink(made, file); }},
        {"a pipe",
         [&] {
             ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
             pipeReader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(pipeReader, 0);
         }},
        {"a file of another user",  // last: skipped when not root
         [&] {
             if (!asRoot)
                 GTEST_SKIP() << "only root can give a file to another user";
             std::ofstream(file) << "";
             ASSERT_EQ(::chown(file.c_str(), other, other), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ours) << "mine\n";
        WriteLog("before");  // the day's file, ours, is open
        std::filesystem::remove(file);
        c.plant();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            continue;
        ::testing::internal::CaptureStderr();
        WriteLog("planted %d", 1);
        EXPECT_EQ("ERROR: no log file02/29 00:00:00 planted 1\r\n", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ("mine\n", ReadTestFile(ours));
        EXPECT_FALSE(std::filesystem::exists(made));
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) {
            EXPECT_EQ("", ReadTestFile(file));
        }
        if (pipeReader >= 0) {
            char buffer[64];
            EXPECT_LE(::read(pipeReader, buffer, sizeof buffer), 0);
            ::close(pipeReader);
            pipeReader = -1;
        }
        std::filesystem::remove(file);
    }
}

// A data folder that other users can write to: a Logs folder there of another user's making
// (or a link to one) is passed over, so that user cannot remove or replace the lines; the lines
// go to the data folder itself. A link is not followed even to a folder of the user's own (the
// log retention would not follow it either). A Logs folder of the user's own is used whatever its
// mode: each day's file is checked on its own.
TEST_F(Logger, ALogsFolderOfAnotherUserOrALinkIsPassedOver)
{
    SetLogClockForTesting([] { return At(0); });
    const auto logs = installation.LogsFolder();
    const auto elsewhere = installation.Root() / "elsewhere";
    const uid_t other = 65534;  // nobody
    struct Case {
        const char* name;
        bool othersFolder;
        bool linked;
        mode_t mode;
        bool used;
    };
    const Case cases[] = {
        {"a folder of another user", true, false, 0777, false},
        {"a link to a folder of another user", true, true, 0777, false},
        {"a link to a folder of ours", false, true, 0700, false},
        {"a folder of ours that the group may write", false, false, 0775, true},
        {"a folder of ours that everyone may write", false, false, 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFolder && ::geteuid() != 0)
            continue;  // only root can give a folder to another user
        std::filesystem::remove_all(logs);
        std::filesystem::remove_all(elsewhere);
        const auto folder = c.linked ? elsewhere : logs;
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.othersFolder) {
            ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
        }
        if (c.linked)
            std::filesystem::create_symlink(elsewhere, logs);
        const auto inData = FileOf("20240229", installation.DataFolder());
        std::filesystem::remove(inData);
        WriteLog("where %d", 1);
        const auto expected = c.used ? FileOf("20240229", logs) : inData;
        EXPECT_EQ("02/29 00:00:00 where 1\r\n", ReadTestFile(expected));
        EXPECT_EQ(expected, CurrentLogFilePath());
        EXPECT_EQ(c.used, std::filesystem::exists(FileOf("20240229", folder)));
    }
}

// Descriptors of this process open on `file`.
int OpenDescriptorsOf(const std::filesystem::path& file)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == file && !linkError)
            ++count;
    }
    return count;
}

// The day's file stays open from line to line; whatever happens to it in between (another
// instance appends, the file goes or is replaced, a Logs folder appears), each line lands where a
// file opened for that line alone would have put it.
TEST_F(Logger, TheKeptFileTakesEachLineWhereItsPathLeads)
{
    SetLogClockForTesting([] { return At(60); });
    const auto file = FileOf("20240229", installation.LogsFolder());
    WriteLog("one");
    EXPECT_EQ(1, OpenDescriptorsOf(file));

    // Another instance appends between two of our lines.
    {
        const int other = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(7, ::write(other, "other\r\n", 7));
        ::close(other);
    }
    WriteLog("two");
    EXPECT_EQ("02/29 00:01:00 one\r\nother\r\n02/29 00:01:00 two\r\n", ReadTestFile(file));

    // The file is deleted (the log retention of another instance), then replaced.
    std::filesystem::remove(file);
    WriteLog("three");
    EXPECT_EQ("02/29 00:01:00 three\r\n", ReadTestFile(file));
    const auto replacement = installation.Root() / "replacement.log";
    std::ofstream(replacement, std::ios::binary) << "new\r\n";
    std::filesystem::rename(replacement, file);
    WriteLog("four");
    EXPECT_EQ("new\r\n02/29 00:01:00 four\r\n", ReadTestFile(file));
    EXPECT_EQ(1, OpenDescriptorsOf(file));

    // Without the Logs folder the lines go to the data folder, and back once it is there again.
    std::filesystem::remove_all(installation.LogsFolder());
    WriteLog("five");
    std::filesystem::create_directories(installation.LogsFolder());
    WriteLog("six");
    EXPECT_EQ("02/29 00:01:00 five\r\n", ReadTestFile(FileOf("20240229", installation.DataFolder())));
    EXPECT_EQ("02/29 00:01:00 six\r\n", ReadTestFile(file));
    EXPECT_EQ(0, OpenDescriptorsOf(FileOf("20240229", installation.DataFolder())));
}

// Every call's line reaches the file whole, even with many threads appending at once.
TEST_F(Logger, LinesOfConcurrentCallsDoNotMix)
{
    SetLogClockForTesting([] { return At(0); });
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < 200; ++i)
                WriteLog("thread %d line %d %s", t, i, payload.c_str());
        });
    for (auto& thread : threads)
        thread.join();

    std::istringstream text(ReadTestFile(FileOf("20240229", installation.LogsFolder())));
    std::map<int, int> linesPerThread;
    for (std::string line; std::getline(text, line);) {
        int t = -1, i = -1;
        char tail[400] = {};
        ASSERT_EQ(3, std::sscanf(line.c_str(), "02/29 00:00:00 thread %d line %d %399s", &t, &i, tail)) << line;
        ASSERT_EQ(payload, tail);
        ASSERT_EQ('\r', line.back());
        ++linesPerThread[t];
    }
    ASSERT_EQ(8u, linesPerThread.size());
    for (const auto& [t, count] : linesPerThread)
        EXPECT_EQ(200, count) << t;
}

// Another user makes a second name for the day's file (a hard link, in a folder of theirs or
// beside it), before or after the logger has opened it: a file with another name may be
// another's file, and the lines go to the standard error instead.
TEST_F(Logger, ADayFileWithASecondNameIsNotWritten)
{
    SetLogClockForTesting([] { return At(0); });
    const auto file = FileOf("20240229", installation.LogsFolder());
    const auto other = installation.Root() / "other-name";
    for (const bool openBefore : {true, false}) {
        SCOPED_TRACE(openBefore ? "linked while open" : "linked before the first line");
        std::filesystem::remove(file);
        std::filesystem::remove(other);
        if (openBefore) {
            WriteLog("before");
        } else {
            std::ofstream(file) << "";
            ::chmod(file.c_str(), 0600);
        }
        std::filesystem::create_hard_link(file, other);
        const std::string content = ReadTestFile(other);
        ::testing::internal::CaptureStderr();
        WriteLog("linked %d", 1);
        EXPECT_EQ("ERROR: no log file02/29 00:00:00 linked 1\r\n", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(content, ReadTestFile(other));
    }
}

TEST_F(Logger, KeepsTheCallersErrno)
{
    errno = ENOENT;
    WriteLog("x");
    EXPECT_EQ(ENOENT, errno);
    std::filesystem::remove(CurrentLogFilePath());
    std::filesystem::create_directory(CurrentLogFilePath());
    errno = EACCES;
    ::testing::internal::CaptureStderr();
    WriteLog("y");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(EACCES, errno);
}

}  // namespace
