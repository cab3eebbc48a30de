#include "tests/support/qtapp/QtAppEnvironment.h"

#include "platform/ui/Wnd.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/wait/Eventually.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestrum::test {
namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance() != nullptr)
            return;
        if (!EnvValue("QT_QPA_PLATFORM"))
            m_platform.emplace("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kestrum-widget-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<kestrum::ui::UiApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_app.reset();
        m_platform.reset();
    }

private:
    std::optional<ScopedEnv> m_platform;
    std::unique_ptr<kestrum::ui::UiApplication> m_app;
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
    return true;
}();

}  // namespace

void ProcessEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // A few passes at least: a posted call may post another one, and on a loaded machine one
    // pass can take the whole time.
    int passes = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    } while (++passes < 4 || timer.elapsed() < milliseconds);
}

void ProcessEventsBriefly()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);  // a worker gets its turn, where no event is waiting
}

bool EventuallyProcessingEvents(const std::function<bool()>& condition)
{
    return Eventually(condition, ProcessEventsBriefly);
}

}  // namespace kestrum::test
