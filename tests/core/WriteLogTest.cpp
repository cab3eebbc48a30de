#include "core/WriteLog.h"

#include "app/gallery/installation/TestInstallation.h"
#include "platform/UserName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
    void SetUp() override
    {
        m_previousTz = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override
    {
        SetLogClockForTesting({});
        if (m_previousTz)
            ::setenv("TZ", m_previousTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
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
    std::optional<std::string> m_previousTz;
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

TEST_F(Logger, LinesAppendAndArgumentsKeepTheirLineBreaks)
{
    SetLogClockForTesting([] { return At(3600); });
    WriteLog("first\nsecond");
    WriteLog("value: %s\n", "a\nb");
    EXPECT_EQ("02/29 01:00:00 first\r\n" + kIndent + "second\r\n" + "02/29 01:00:00 value: a\nb\r\n",
              ReadTestFile(FileOf("20240229", installation.LogsFolder())));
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
    installation.SetMachineValue("PathData", (installation.Root() / "absent").string());
    SetLogClockForTesting([] { return At(0); });
    ::testing::internal::CaptureStderr();
    WriteLog("lost %d", 5);
    EXPECT_EQ("ERROR: no log file02/29 00:00:00 lost 5\r\n", ::testing::internal::GetCapturedStderr());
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

TEST_F(Logger, KeepsTheCallersErrno)
{
    errno = ENOENT;
    WriteLog("x");
    EXPECT_EQ(ENOENT, errno);
    installation.SetMachineValue("PathData", (installation.Root() / "absent").string());
    errno = EACCES;
    ::testing::internal::CaptureStderr();
    WriteLog("y");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(EACCES, errno);
}

}  // namespace
