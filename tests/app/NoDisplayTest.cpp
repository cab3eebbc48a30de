// Without a display: the program answers --help and --version and ends, and the demo scripts end
// at once with a message naming the display, before they build, install or start anything.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace kestrum::test;

// The environment variables that would give Qt a display, taken away while the object lives.
class NoDisplay {
public:
    NoDisplay()
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            m_removed.Set(name, std::nullopt);
    }

private:
    ScopedEnvironment m_removed;
};

struct Ended {
    int status;
    std::string output;
};

Ended RunToEnd(const std::string& program, const std::vector<std::string>& arguments, const fs::path& output)
{
    return {Run(program, arguments, {output, /*ownProcessGroup=*/true}), ReadText(output)};
}

TEST(NoDisplay, TheProgramAnswersHelpAndVersionAndEnds)
{
    const TestInstallation installation;
    const NoDisplay noDisplay;
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;  // the whole output for --version, parts of it for help
    };
    const std::string version = std::string("KestrumManager ") + KESTRUM_VERSION_TEXT + "\n";
    const std::vector<Case> cases = {
        {{"--version"}, {version}},
        {{"--help"}, {"Usage: kestrum-manager", "kestrum-manager-setup", installation.MachineConfigFile().string()}},
        {{"-h"}, {"Usage: kestrum-manager"}},
        {{"--Restart", "--version"}, {version}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const Ended run =
            RunToEnd(KESTRUM_MANAGER_EXE, c.arguments, installation.Root() / ("output-" + std::to_string(index++)));
        EXPECT_EQ(0, run.status) << c.arguments.back() << ":\n" << run.output;
        if (c.arguments.back() == "--version") {
            EXPECT_EQ(version, run.output);
            continue;
        }
        for (const std::string& part : c.expected)
            EXPECT_NE(std::string::npos, run.output.find(part)) << part << " in:\n" << run.output;
    }
}

// Programs of the same names as the ones the build steps run, first on the search path: each
// notes that it was called and fails, so that a script that goes on past its check is seen.
void WriteStandIns(const fs::path& folder, const fs::path& calls)
{
    fs::create_directories(folder);
    for (const char* name : {"cmake", "ninja", "apt-get", "sudo", "dpkg-query"}) {
        const fs::path file = folder / name;
        std::ofstream(file) << "#!/bin/sh\necho " << name << " >>'" << calls.string() << "'\nexit 1\n";
        fs::permissions(file, fs::perms::owner_all);
    }
}

TEST(NoDisplay, TheDemoScriptsEndAtOnceNamingTheDisplay)
{
    const TempFolder folder;
    const fs::path standIns = folder.path() / "bin";
    const fs::path calls = folder.path() / "calls";
    WriteStandIns(standIns, calls);
    const fs::path demo = folder.path() / "demo";
    ScopedEnvironment environment;
    environment.Set("PATH", standIns.string() + ":" + EnvValue("PATH").value_or("/usr/bin:/bin"))
        .Set("KESTRUM_DEMO", demo.string())
        .Set("KESTRUM_DEMO_PORT", "0")
        .Set("BUILD_DIR", (folder.path() / "build").string());
    const NoDisplay noDisplay;
    for (const char* script : {"run-demo", "run"}) {
        const Ended run = RunToEnd(std::string(KESTRUM_SOURCE_DIR "/scripts/") + script, {},
                                   folder.path() / (std::string(script) + ".out"));
        EXPECT_NE(0, run.status) << script << ":\n" << run.output;
        EXPECT_NE(-1, run.status) << script << " still ran";
        EXPECT_NE(std::string::npos, run.output.find("DISPLAY")) << script << ":\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("tray")) << script << ":\n" << run.output;
        EXPECT_FALSE(fs::exists(demo)) << script << " made the demo installation";
        EXPECT_FALSE(fs::exists(calls)) << script << " went on to: " << ReadText(calls);
    }
}

}  // namespace
