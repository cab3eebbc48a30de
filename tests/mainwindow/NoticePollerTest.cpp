#include "mainwindow/NoticePoller.h"
#include "mainwindow/ListFiles.h"
#include "mainwindow/SystemTray.h"

#include "ResidentMemory.h"
#include "app/gallery/installation/TestInstallation.h"
#include "core/Base64.h"
#include "core/DataFolder.h"
#include "core/WriteLog.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class NoticePollerTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }

    void Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    void WriteNotice(const std::string& name, const std::string& utf8) const { Write(name, Base64Encode(utf8)); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    int Poll()
    {
        NoticePoller poller(folder, [this](const std::u16string& text) { shown.push_back(text); });
        return poller.PollOnce();
    }

    TestInstallation installation;
    fs::path folder = installation.DataFolder() / "Notices";
    std::vector<std::u16string> shown;
};

TEST_F(NoticePollerTest, EachNoticeIsShownOnceInNameOrderAndDeleted)
{
    WriteNotice("b.tmp", "second");
    WriteNotice("a.TMP", "first");
    WriteNotice("c.tmp", "Xin chào");
    Write("keep.txt", Base64Encode("not a notice"));
    EXPECT_EQ(Poll(), 3);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"first", u"second", u"Xin chào"}));
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});
    shown.clear();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(NoticePollerTest, BalloonTextIsCutTo255CharactersAndKeptAsWritten)
{
    WriteNotice("long.tmp", std::string(300, 'x'));
    WriteNotice("markup.tmp", "<a href=\"file:///etc\">x</a> & more");
    // The cut would fall in the middle of the emoji's two units.
    WriteNotice("pair.tmp", std::string(254, 'y') + "\xF0\x9F\x98\x80 and more");
    Poll();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::u16string(255, u'x'));
    EXPECT_EQ(shown[1], u"<a href=\"file:///etc\">x</a> & more");  // the tray decides how it goes out
    EXPECT_EQ(shown[2], std::u16string(254, u'y'));
}

// A notification service reads the balloon's text as markup: what would be read as markup goes
// as entities, so that the notice shows as written there too.
TEST(NotificationMarkupTest, MarkupCharactersGoAsEntities)
{
    EXPECT_EQ(EscapeNotificationMarkup(QStringLiteral("<a href=\"file:///etc\">x</a> & more")),
              QStringLiteral("&lt;a href=&quot;file:///etc&quot;&gt;x&lt;/a&gt; &amp; more"));
    EXPECT_EQ(EscapeNotificationMarkup(QString::fromUtf8("Thông báo &amp;")), QString::fromUtf8("Thông báo &amp;amp;"));
}

TEST_F(NoticePollerTest, DecodingStopsAtALineBreakAndAnEmptyFileGivesAnEmptyBalloon)
{
    Write("a.tmp", Base64Encode("first part") + "\r\n" + Base64Encode("second"));
    Write("b.tmp", "");
    Poll();
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"first part", u""}));
    EXPECT_TRUE(Names().empty());
}

TEST_F(NoticePollerTest, InvalidUtf8EndsThePassAndTheRestWaitsForTheNextOne)
{
    Write("a.tmp", Base64Encode(std::string("\xff\xfe", 2)));
    WriteNotice("b.tmp", "later");
    Poll();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"b.tmp"});
    Poll();
    EXPECT_EQ(shown, std::vector<std::u16string>{u"later"});
}

TEST_F(NoticePollerTest, OnlyRegularFilesAreRead)
{
    const fs::path secret = installation.DataFolder() / "secret.txt";
    std::ofstream(secret) << Base64Encode("secret");
    fs::create_symlink(secret, folder / "link.tmp");
    ASSERT_EQ(::mkfifo((folder / "pipe.tmp").c_str(), 0600), 0);
    fs::create_directory(folder / "dir.tmp");
    WriteNotice("ok.tmp", "fine");
    Poll();  // must not block on the pipe
    EXPECT_EQ(shown, std::vector<std::u16string>{u"fine"});
    EXPECT_TRUE(fs::exists(secret));
}

// A notice file far over the bound (a gigabyte, sparse) is never read whole: its first bytes give
// the balloon, the whole notice's first 255 characters, and the file goes like any other. The cut
// at the bound falls inside a character of three bytes, which is left out.
TEST_F(NoticePollerTest, ANoticeOverTheBoundIsShownFromItsFirstBytes)
{
    std::string text = "x";
    while (Base64Encode(text).size() < NoticePoller::kMaxNoticeFileSize + 100)
        text += "\xE1\xBA\xA1";  // U+1EA1
    Write("big.tmp", Base64Encode(text));
    fs::resize_file(folder / "big.tmp", std::uintmax_t{1} << 30);
    WriteNotice("next.tmp", "next");
    const ResidentPeak memory;
    EXPECT_EQ(Poll(), 2);
    EXPECT_LT(memory.GrowthBytes(), FlatGrowthBound(std::uint64_t{128} << 20));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], u"x" + std::u16string(254, u'\x1EA1'));
    EXPECT_EQ(shown[1], u"next");
    EXPECT_TRUE(Names().empty());
}

// Holds a file as a writer that lets no one read it meanwhile: a write lease, under which every
// other open that asks not to wait fails at once. The lease's notice to its holder (SIGIO, to
// this process) is ignored while it is held.
class WriteLease {
public:
    explicit WriteLease(const fs::path& file)
        : m_previous(std::signal(SIGIO, SIG_IGN)), m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
    }
    ~WriteLease()
    {
        if (m_fd >= 0) {
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
            ::close(m_fd);
        }
        std::signal(SIGIO, m_previous);
    }
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;
    bool Held() const { return m_held; }

private:
    void (*m_previous)(int);
    int m_fd;
    bool m_held = false;
};

// A notice its writer still holds stays where it is, under its own name, and the pass ends there
// with the open error logged; each tick tries it again, and once it can be read it is shown, with
// the notice that waited behind it.
TEST_F(NoticePollerTest, ANoticeThatCannotBeReadIsShownOnALaterTick)
{
    WriteNotice("a.tmp", "held");
    WriteNotice("b.tmp", "behind it");
    const std::string logged = "Error during open  to read file: " + (folder / "a.tmp").string();
    const auto timesLogged = [&] { return installation.LogCount(logged); };
    {
        const WriteLease lease(folder / "a.tmp");
        if (!lease.Held())
            GTEST_SKIP() << "this file system gives no write leases (fs.leases-enable, or an overlay)";
        for (int tick = 1; tick <= 2; ++tick) {
            EXPECT_EQ(Poll(), 0);
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(Names(), (std::vector<std::string>{"a.tmp", "b.tmp"}));
            EXPECT_EQ(timesLogged(), std::size_t(tick));
        }
    }
    EXPECT_EQ(Poll(), 2);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"held", u"behind it"}));
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(timesLogged(), 2u);
}

// Runs `step` with the file system's checks made for another user (nobody) on this thread, as
// when the program runs as a user other than the one who wrote a file; without root, as this
// user.
void AsAnotherUserWhenRoot(const std::function<void()>& step)
{
    if (::geteuid() != 0) {
        step();
        return;
    }
    ::setfsuid(65534);
    ::setfsgid(65534);
    step();
    ::setfsgid(0);
    ::setfsuid(0);
}

// A notice that cannot be read for another reason than its writer's hold (another user's file
// of mode 000, first in the folder) is passed over with one log line: the notices after it are
// shown in the same pass. Later passes try it again without a new line, and once it can be read
// (its writer gave it its mode late) it is shown, once.
TEST_F(NoticePollerTest, AnUnreadableNoticeHoldsBackNoOtherAndIsShownOnceReadable)
{
    // The folder is the polling user's; the unreadable notice is another's (root's when the test
    // runs as root and polls as nobody; the user's own of mode 000 otherwise).
    const TempFolder temp;
    const fs::path notices = temp.path() / "Notices";
    fs::create_directories(notices);
    const bool asRoot = ::geteuid() == 0;
    ASSERT_EQ(0, ::chmod(temp.path().c_str(), 0755));
    const auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
        std::ofstream(notices / name, std::ios::binary) << Base64Encode(text);
        ASSERT_EQ(0, ::chmod((notices / name).c_str(), mode));
        if (asRoot && mode != 0) {
            ASSERT_EQ(0, ::chown((notices / name).c_str(), 65534, 65534));
        }
    };
    write("a.tmp", "secret", 0);
    write("b.tmp", "first", 0600);
    write("c.tmp", "second", 0600);
    if (asRoot) {
        ASSERT_EQ(0, ::chown(notices.c_str(), 65534, 65534));
    }
    const std::string logged = "Notice file passed over, it cannot be read: " + (notices / "a.tmp").string();
    std::string stderrText;
    NoticePoller poller(notices, [this](const std::u16string& text) { shown.push_back(text); });
    std::vector<int> passes;
    ::testing::internal::CaptureStderr();
    AsAnotherUserWhenRoot([&] {
        passes.push_back(poller.PollOnce());
        passes.push_back(poller.PollOnce());
    });
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_TRUE(fs::exists(notices / "a.tmp"));
    // Readable from now on (by nobody, when root polls as nobody).
    ASSERT_EQ(0, ::chmod((notices / "a.tmp").c_str(), asRoot ? 0644 : 0600));
    AsAnotherUserWhenRoot([&] {
        passes.push_back(poller.PollOnce());
        passes.push_back(poller.PollOnce());
    });
    stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(passes, (std::vector<int>{2, 0, 1, 0}));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"first", u"second", u"secret"}));
    EXPECT_TRUE(fs::directory_iterator(notices) == fs::directory_iterator());
    std::size_t times = installation.LogCount(logged);
    for (std::size_t at = stderrText.find(logged); at != std::string::npos; at = stderrText.find(logged, at + 1))
        ++times;
    EXPECT_EQ(1u, times) << stderrText;
}

TEST_F(NoticePollerTest, WithoutATrayNoticesAreConsumedSilently)
{
    WriteNotice("a.tmp", "gone");
    NoticePoller poller(folder, nullptr);
    EXPECT_EQ(poller.PollOnce(), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(NoticePollerTest, APassStartedWhileOneRunsIsSkippedSoNothingIsShownTwice)
{
    WriteNotice("a.tmp", "once");
    std::vector<int> nested;
    NoticePoller* self = nullptr;
    NoticePoller poller(folder, [&](const std::u16string& text) {
        shown.push_back(text);
        nested.push_back(self->PollOnce());
        nested.push_back(self->StartPoll() ? 1 : 0);
    });
    self = &poller;
    EXPECT_EQ(poller.PollOnce(), 1);
    EXPECT_EQ(shown, std::vector<std::u16string>{u"once"});
    EXPECT_EQ(nested, (std::vector<int>{-1, 0}));
}

TEST_F(NoticePollerTest, AWorkerPassShowsTheNotices)
{
    WriteNotice("a.tmp", "from the worker");
    {
        NoticePoller poller(folder, [&](const std::u16string& text) { shown.push_back(text); });
        EXPECT_TRUE(poller.StartPoll());
    }  // the destructor waits for the pass
    EXPECT_EQ(shown, std::vector<std::u16string>{u"from the worker"});
}

TEST(ListFilesTest, WildcardsIgnoreLetterCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.tmp", "*.tmp", true}, {"A.TMP", "*.tmp", true}, {"a.tmp.bak", "*.tmp", false},
        {"x.log", "*.log", true}, {".log", "*.log", true},  {"ab.log", "?.log", false},
        {"a.log", "?.log", true}, {"log", "*.log", false},  {"20260101-K.log", "*.log", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// 25 daily logs of the user's in a folder of theirs, and a link named Logs to it: in a data folder
// that another user can write (who planted the link there), or in the user's own one.
struct LinkedLogs {
    explicit LinkedLogs(const fs::path& root) : folder(root / "my-logs")
    {
        fs::create_directories(folder);
        for (int day = 1; day <= 25; ++day) {
            char name[64];
            std::snprintf(name, sizeof name, "202601%02d-mine.log", day);
            std::ofstream(folder / name) << "x";
        }
    }
    std::size_t Count() const { return ListFiles(folder, "*.log").size(); }
    fs::path folder;
};

// The log retention removes logs only in the Logs folder of the data folder that was checked, never
// where a link named Logs leads.
TEST(ListFilesTest, LogRetentionFollowsNoLinkToAnotherFolder)
{
    TestInstallation installation;
    const ScopedEnv dataHome("XDG_DATA_HOME", (installation.Root() / "xdg").string());
    {
        // A shared data folder of mode 1777: not used at all, the user's own is.
        const LinkedLogs mine(installation.Root());
        const fs::path shared = installation.Root() / "shared";
        fs::create_directories(shared);
        ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
        fs::create_directory_symlink(mine.folder, shared / "Logs");
        installation.SetMachineValue("PathData", shared.string());
        const fs::path data = ResolveDataFolder();
        EXPECT_EQ(installation.Root() / "xdg" / "KestrumManager", data);
        PruneLogFiles(data, 20);
        PruneLogFiles(shared, 20);  // were it used after all
        EXPECT_EQ(25u, mine.Count());
    }
    {
        // A link in the user's own data folder.
        const LinkedLogs mine(installation.Root() / "own");
        fs::remove_all(installation.LogsFolder());
        fs::create_directory_symlink(mine.folder, installation.LogsFolder());
        PruneLogFiles(installation.DataFolder(), 20);
        EXPECT_EQ(25u, mine.Count());
    }
}

// The retention prunes exactly the folder the logger writes into: a Logs folder of the user's own
// keeps its newest 20 whatever its mode (one made under umask 002 is 0775), the newest being the
// day's file the logger has just written there; a Logs folder the logger passes over (another
// user's) is left as it is, and the lines go to the data folder.
TEST(ListFilesTest, LogRetentionPrunesTheFolderTheLoggerWritesInto)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool others;
        std::size_t left;
    };
    const Case cases[] = {
        {"the user's own, 0700", 0700, false, 20},
        {"the user's own, 0775", 0775, false, 20},
        {"the user's own, 0777", 0777, false, 20},
        {"another user's, 0777", 0777, true, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.others && ::geteuid() != 0)
            continue;  // only root can give a folder to another user
        TestInstallation installation;
        const fs::path logs = installation.LogsFolder();
        for (int day = 1; day <= 25; ++day) {
            char name[64];
            std::snprintf(name, sizeof name, "200001%02d-KestrumManager-user.log", day);
            std::ofstream(logs / name) << "x";
        }
        ASSERT_EQ(0, ::chmod(logs.c_str(), c.mode));
        if (c.others) {
            ASSERT_EQ(0, ::chown(logs.c_str(), 65534, 65534));
        }
        WriteLog("Logged today\n");
        const fs::path today = CurrentLogFilePath();
        EXPECT_EQ(today.parent_path(), c.others ? installation.DataFolder() : logs);
        ASSERT_TRUE(fs::exists(today));
        PruneLogFiles(installation.DataFolder(), 20);
        const std::vector<fs::path> left = ListFiles(logs, "*.log");
        EXPECT_EQ(c.left, left.size());
        EXPECT_TRUE(fs::exists(today));
        EXPECT_EQ(c.left == 20, !fs::exists(logs / "20000106-KestrumManager-user.log"));
        EXPECT_TRUE(fs::exists(logs / "20000107-KestrumManager-user.log"));
    }
}

// In a Logs that others can write (root's, sticky, in a shared data folder), names that another
// user planted there to sort after the dates never count: the retention keeps the newest 20 of
// the user's own log files and removes nothing else. Planted are files of the other user's, the
// names the user's own could have (a file of theirs, a link) and a second name of one of the
// user's logs; beside them, a file and a link of the user's that are not logs of the program's.
TEST(ListFilesTest, LogRetentionInASharedLogsCountsOnlyTheUsersOwnLogs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can plant another user's files";
    const uid_t other = 65534;  // nobody
    struct Case {
        int own;
        int kept;
    };
    for (const Case c : {Case{5, 5}, Case{25, 20}}) {
        SCOPED_TRACE(c.own);
        TestInstallation installation;
        const fs::path logs = installation.LogsFolder();
        ASSERT_EQ(0, ::chmod(logs.c_str(), 01777));
        std::vector<std::string> own;
        for (int day = 1; day <= c.own; ++day) {
            char name[64];
            std::snprintf(name, sizeof name, "200001%02d-KestrumManager-user.log", day);
            own.emplace_back(name);
            std::ofstream(logs / name) << "x";
        }
        std::vector<std::string> planted;
        for (int i = 1; i <= 20; ++i) {
            planted.push_back("99999999-x" + std::to_string(i) + ".log");
            std::ofstream(logs / planted.back()) << "x";
            ASSERT_EQ(0, ::lchown((logs / planted.back()).c_str(), other, other));
        }
        // The user's own, but not a log of the program's: a file named otherwise, a link.
        planted.emplace_back("99999999-notes.log");
        std::ofstream(logs / planted.back()) << "x";
        planted.emplace_back("99999996-KestrumManager-user.log");
        fs::create_symlink(logs / own.back(), logs / planted.back());
        planted.emplace_back("99999999-KestrumManager-user.log");
        std::ofstream(logs / planted.back()) << "x";
        ASSERT_EQ(0, ::lchown((logs / planted.back()).c_str(), other, other));
        planted.emplace_back("99999998-KestrumManager-user.log");
        fs::create_symlink(logs / own.back(), logs / planted.back());
        ASSERT_EQ(0, ::lchown((logs / planted.back()).c_str(), other, other));
        planted.emplace_back("99999997-KestrumManager-user.log");
        fs::create_hard_link(logs / own.front(), logs / planted.back());

        PruneLogFiles(installation.DataFolder(), 20);
        for (const std::string& name : planted)
            EXPECT_TRUE(fs::exists(fs::symlink_status(logs / name))) << name;
        // The oldest go; the one with a second name is not the user's alone and stays.
        for (int i = 0; i < c.own; ++i)
            EXPECT_EQ(i == 0 || i >= c.own - c.kept, fs::exists(logs / own[static_cast<std::size_t>(i)])) << own[i];
    }
}

TEST(ListFilesTest, NoticePurgeAndLogRetention)
{
    TestInstallation installation;
    const fs::path logs = installation.LogsFolder();
    fs::create_directories(logs / "folder.log");
    std::vector<std::string> names;
    for (int day = 1; day <= 25; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "202601%02d-KestrumManager-user.log", day);
        names.push_back(name);
    }
    // Created out of order: the name decides, not the creation.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        std::ofstream(logs / *it) << "x";
    std::ofstream(logs / "other.txt") << "x";

    PruneLogFiles(installation.DataFolder(), 20);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(fs::exists(logs / names[i]), i >= 5) << names[i];
    EXPECT_TRUE(fs::is_directory(logs / "folder.log"));
    EXPECT_TRUE(fs::exists(logs / "other.txt"));
    PruneLogFiles(installation.DataFolder(), 20);
    EXPECT_EQ(ListFiles(logs, "*.log").size(), 20u);

    const fs::path notices = installation.DataFolder() / "Notices";
    fs::create_directories(notices);
    std::ofstream(notices / "a.tmp") << "x";
    std::ofstream(notices / "b.dat") << "x";
    PurgeNoticeFiles(notices);
    EXPECT_FALSE(fs::exists(notices / "a.tmp"));
    EXPECT_TRUE(fs::exists(notices / "b.dat"));
    EXPECT_TRUE(ListFiles(installation.DataFolder() / "missing", "*").empty());
}

}  // namespace
