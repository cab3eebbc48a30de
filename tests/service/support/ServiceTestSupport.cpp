#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/installation/TestInstallation.h"

namespace {

// One throw-away installation for the whole test program: logs and language files go there.
class InstallationEnvironment : public testing::Environment {
public:
    void SetUp() override { installation_ = std::make_unique<TestInstallation>(); }
    void TearDown() override { installation_.reset(); }
    std::unique_ptr<TestInstallation> installation_;
};

InstallationEnvironment* const g_environment =
    static_cast<InstallationEnvironment*>(testing::AddGlobalTestEnvironment(new InstallationEnvironment));

}  // namespace

const TestInstallation& TheTestInstallation()
{
    return *g_environment->installation_;
}
