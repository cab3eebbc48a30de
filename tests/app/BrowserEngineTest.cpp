// The tray program starts and idles without the browser engine: only the single sign-on
// browser program, started for a sign-on, links it.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The shared libraries the dynamic loader would load for the program (as ldd lists them).
std::string LoadedLibraries(const TestInstallation& installation, const std::string& program)
{
    const std::filesystem::path listing = installation.Root() / "libraries.txt";
    std::filesystem::remove(listing);
    const ScopedEnv listOnly("LD_TRACE_LOADED_OBJECTS", "1");
    EXPECT_EQ(kestrum::test::Run(program, {}, {.output = listing}), 0);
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
