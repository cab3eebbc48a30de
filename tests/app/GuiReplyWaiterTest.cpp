// The GUI thread's wait for a service reply: it returns once the reply is in, keeps timers and
// painting going meanwhile, and leaves other threads to block.
#include "app/GuiReplyWaiter.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(GuiReplyWaiterTest, GuiThreadWaitsInALocalLoopUntilTheReply)
{
    const ReplyWaiter waiter = MakeGuiReplyWaiter();
    std::thread replier;
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::atomic<bool> repliedCalled{false};
    const bool handled = waiter([&](std::function<void()> replied) {
        // The reply comes only once the GUI thread has served its timer while waiting (or after
        // a long cap, when it never does and the check below fails).
        replier = std::thread([replied = std::move(replied), &repliedCalled, &ticks] {
            kestrum::test::Eventually([&] { return ticks >= 4; });
            repliedCalled = true;
            replied();
        });
    });
    replier.join();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(repliedCalled);
    EXPECT_GT(ticks, 3);  // the GUI thread went on serving while it waited
}

TEST(GuiReplyWaiterTest, OtherThreadsAreLeftToBlock)
{
    const ReplyWaiter waiter = MakeGuiReplyWaiter();
    bool handled = true;
    bool registered = false;
    std::thread worker([&] { handled = waiter([&](std::function<void()>) { registered = true; }); });
    worker.join();
    EXPECT_FALSE(handled);
    EXPECT_FALSE(registered);
}

}  // namespace
