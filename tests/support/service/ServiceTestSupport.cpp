/*
 * Registers one global gtest environment, which creates the installation before the first test and
 * destroys it after the last. Also builds the options for a call that shows nothing.
 */
#include "tests/support/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/gallery/installation/TestInstallation.h"

namespace {

// One throw-away installation for the whole test program: logs and language files go there.
class InstallationEnvironment : public testing::Environment {
public:
    void SetUp() override { m_installation = std::make_unique<TestInstallation>(); }
    void TearDown() override { m_installation.reset(); }
    std::unique_ptr<TestInstallation> m_installation;
};

// AddGlobalTestEnvironment returns the pointer it was given and gtest owns the object, so this
// pointer stays usable for the whole program.
InstallationEnvironment* const g_environment =
    static_cast<InstallationEnvironment*>(testing::AddGlobalTestEnvironment(new InstallationEnvironment));

}  // namespace

const TestInstallation& TheTestInstallation()
{
    // Meant for use inside tests, after the environment's SetUp has made the installation.
    return *g_environment->m_installation;
}

ServiceCallOptions Quiet()
{
    ServiceCallOptions options;
    options.waitNotice = false;
    options.showFailure = false;
    return options;
}
