// The GUI thread's wait for a service reply: it returns once the reply is in, keeps timers and
// painting going meanwhile, and leaves other threads to block.
#include "app/GuiReplyWaiter.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(GuiReplyWaiterTest, GuiThreadWaitsInALocalLoopUntilTheReply) {
  const ReplyWaiter waiter = MakeGuiReplyWaiter();
  std::thread replier;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  std::atomic<bool> repliedCalled{false};
  const bool handled = waiter([&](std::function<void()> replied) {
    replier = std::thread([replied = std::move(replied), &repliedCalled] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      repliedCalled = true;
      replied();
    });
  });
  replier.join();
  EXPECT_TRUE(handled);
  EXPECT_TRUE(repliedCalled);
  EXPECT_GT(ticks, 3);  // the GUI thread went on serving while it waited
}

TEST(GuiReplyWaiterTest, OtherThreadsAreLeftToBlock) {
  const ReplyWaiter waiter = MakeGuiReplyWaiter();
  bool handled = true;
  bool registered = false;
  std::thread worker([&] { handled = waiter([&](std::function<void()>) { registered = true; }); });
  worker.join();
  EXPECT_FALSE(handled);
  EXPECT_FALSE(registered);
}

}  // namespace
