// One application for the whole test program, made before the first test runs: the windowing
// layer's UiApplication, which gives dialogs and controls their PreTranslateMessage.
#include "platform/ui/Wnd.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "kestrum_widgets_tests";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<kestrum::ui::UiApplication>(argc, argv);
        }
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
