// The GUI thread's wait for a worker: windows keep painting, user input is ignored.
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/wait/Eventually.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrum::ui {
namespace {

class CountingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::atomic<int> paintsDuringWait{0};
    std::atomic<bool>* waiting = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (waiting != nullptr && *waiting)
            ++paintsDuringWait;
        QPushButton::paintEvent(event);
    }
};

TEST(LocalWaitTest, KeepsPaintingAndIgnoresInput)
{
    CountingButton button("Press");
    std::atomic<bool> waiting{false};
    button.waiting = &waiting;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, kestrum::test::kWaitLimitMilliseconds));

    std::atomic<bool> done{false};
    std::atomic<bool> inputSent{false};
    QTimer::singleShot(20, &button, [&] {
        button.setText("Pressed?");  // asks for a repaint during the wait
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
        inputSent = true;
    });
    // The worker is done once the input has been sent and the button painted during the wait.
    std::thread worker([&] {
        kestrum::test::Eventually([&] { return inputSent && button.paintsDuringWait > 0; });
        done = true;
    });
    waiting = true;
    WaitInLocalLoop([&] { return done.load(); });
    waiting = false;
    worker.join();

    EXPECT_GT(button.paintsDuringWait.load(), 0);
    EXPECT_EQ(clicks, 0);
    // After the wait the same input works.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(LocalWaitTest, ReturnsAtOnceWhenAlreadyDone)
{
    int polls = 0;
    WaitInLocalLoop([&] {
        ++polls;
        return true;
    });
    EXPECT_EQ(polls, 1);
}

}  // namespace
}  // namespace kestrum::ui
