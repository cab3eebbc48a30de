// The tray program starts and idles without the browser engine: only the single sign-on
// browser program, started for a sign-on, links it.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/app/ChildProcesses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;

// The shared libraries the dynamic loader would load for the program (as ldd lists them).
std::string LoadedLibraries(const TestInstallation& installation, const std::string& program)
{
    const std::filesystem::path listing = installation.Root() / "libraries.txt";
    std::filesystem::remove(listing);
    ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    const pid_t pid = kestrum::test::Spawn(program, {}, {.output = listing});
    ::unsetenv("LD_TRACE_LOADED_OBJECTS");
    EXPECT_EQ(kestrum::test::WaitFor(pid, 60s), 0);
    return ReadTestFile(listing);
}

TEST(BrowserEngine, OnlyTheSignOnBrowserProgramLinksIt)
{
    TestInstallation installation;
    const std::string tray = LoadedLibraries(installation, KESTRUM_MANAGER_EXE);
    EXPECT_NE(tray.find("libQt6Widgets"), std::string::npos) << tray;
    EXPECT_EQ(tray.find("WebEngine"), std::string::npos) << tray;
    EXPECT_NE(LoadedLibraries(installation, KESTRUM_SSO_BROWSER_EXE).find("libQt6WebEngineWidgets"), std::string::npos);
}

}  // namespace
