/*
 * Tests the wait-notice hooks. With no factory installed, ShowWaitNotice still returns an object
 * whose Close can be called twice. An installed factory receives the caption and the message, and
 * the notice it returns logs its close once, whether closed explicitly or destroyed.
 * PumpPendingMessages passes on the installed pump's result. Each test that installs a hook resets
 * it with an empty one at the end, so later tests start without it.
 */
#include "core/WaitNotice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Events {
    std::vector<std::string> log;
};

// Logs "shown" when built and "closed" on the first Close only; the destructor calls Close, so a
// notice closed explicitly is not logged twice.
class RecordingNotice : public WaitNotice {
public:
    RecordingNotice(Events& events, std::u16string caption) : m_events(events), m_caption(std::move(caption))
    {
        m_events.log.push_back("shown");
    }
    ~RecordingNotice() override { Close(); }
    void Close() override
    {
        if (!m_closed)
            m_events.log.push_back("closed");
        m_closed = true;
    }

private:
    Events& m_events;
    std::u16string m_caption;
    bool m_closed = false;
};

TEST(WaitNotice, WithoutFactoryNothingIsShownButCallsWork)
{
    InstallWaitNoticeFactory({});
    InstallMessagePump({});
    auto notice = ShowWaitNotice(u"Working", u"Working");
    ASSERT_NE(nullptr, notice);
    notice->Close();
    notice->Close();
    EXPECT_TRUE(PumpPendingMessages());
}

TEST(WaitNotice, InstalledFactoryMakesTheNoticeAndDestructionRemovesIt)
{
    Events events;
    std::u16string seenCaption, seenMessage;
    InstallWaitNoticeFactory([&](const std::u16string& caption, const std::u16string& message) {
        seenCaption = caption;
        seenMessage = message;
        return std::make_unique<RecordingNotice>(events, caption);
    });
    {
        auto notice = ShowWaitNotice(u"Đang xử lý", u"Vui lòng chờ");
        EXPECT_EQ(u"Đang xử lý", seenCaption);
        EXPECT_EQ(u"Vui lòng chờ", seenMessage);
        notice->Close();
    }
    {
        auto notice = ShowWaitNotice(u"a", u"b");
    }
    // The first notice was closed and then destroyed, the second only destroyed; each logs
    // "closed" once.
    EXPECT_EQ((std::vector<std::string>{"shown", "closed", "shown", "closed"}), events.log);
    InstallWaitNoticeFactory({});
}

TEST(WaitNotice, PumpReportsQuitting)
{
    int calls = 0;
    // The pump gives true on the first call and false on the second (++calls < 2).
    InstallMessagePump([&] { return ++calls < 2; });
    EXPECT_TRUE(PumpPendingMessages());
    EXPECT_FALSE(PumpPendingMessages());
    EXPECT_EQ(2, calls);
    InstallMessagePump({});
}

}  // namespace
