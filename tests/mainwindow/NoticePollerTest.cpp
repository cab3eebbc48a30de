#include "mainwindow/NoticePoller.h"
#include "mainwindow/ListFiles.h"
#include "mainwindow/SystemTray.h"

#include "ResidentMemory.h"
#include "app/gallery/installation/TestInstallation.h"
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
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

TEST(ListFilesTest, NoticePurgeAndLogRetention)
{
    TestInstallation installation;
    const fs::path logs = installation.DataFolder() / "Keep";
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

    PruneLogFiles(logs, 20);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(fs::exists(logs / names[i]), i >= 5) << names[i];
    EXPECT_TRUE(fs::is_directory(logs / "folder.log"));
    EXPECT_TRUE(fs::exists(logs / "other.txt"));
    PruneLogFiles(logs, 20);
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
