// Without a display: the program answers --help and --version and ends, anything else ends it
// with a message of its own naming the display (not Qt's abort), unless the Qt platform needs
// none; the same with an X display where nothing answers; the demo scripts end at once with such
// a message, before they build, install or start anything.
#include "app/DisplayCheck.h"
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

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

// An X display where nothing listens: no socket of its number, in the file system or in the
// abstract name space, and no lock file of a server starting on it. The numbers the tests' own X
// servers take (the lowest free ones) are far below.
std::string SilentXDisplay()
{
    std::stringstream sockets;
    sockets << std::ifstream("/proc/net/unix").rdbuf();
    for (int number = 997;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!fs::exists(socket) && !fs::exists("/tmp/.X" + std::to_string(number) + "-lock")
            && sockets.str().find(socket + "\n") == std::string::npos)
            return ":" + std::to_string(number);
    }
}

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

// Without the display variables, and with a DISPLAY where no X server answers: status 1 and the
// program's own words, which name what is missing, instead of Qt's abort.
TEST(NoDisplay, TheProgramEndsSayingWhichDisplayIsMissing)
{
    const TestInstallation installation;
    const NoDisplay noDisplay;
    const std::string silent = SilentXDisplay();
    struct Case {
        std::optional<std::string> display;
        std::string named;
    };
    int index = 0;
    for (const Case& c : {Case{std::nullopt, "DISPLAY (X11) and WAYLAND_DISPLAY are not set"},
                          Case{silent, "the X display DISPLAY=" + silent + " does not answer"}}) {
        ScopedEnvironment environment;
        environment.Set("DISPLAY", c.display);
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--Restart"}}) {
            const Ended run =
                RunToEnd(KESTRUM_MANAGER_EXE, arguments, installation.Root() / ("output-" + std::to_string(index++)));
            EXPECT_EQ(1, run.status) << run.output;
            for (const std::string& part : {c.named, std::string("tray program"), std::string("graphical desktop")})
                EXPECT_NE(std::string::npos, run.output.find(part)) << part << " in:\n" << run.output;
            for (const char* qt : {"Qt platform plugin", "could not connect", "Reinstalling"})
                EXPECT_EQ(std::string::npos, run.output.find(qt)) << run.output;
        }
    }
}

TEST(NoDisplay, APlatformThatNeedsNoDisplayPasses)
{
    using Value = std::optional<std::string>;
    const std::string silent = SilentXDisplay();
    struct Case {
        Value display, waylandDisplay, qtPlatform;
        std::vector<std::string> arguments;
        bool missing;
    };
    const Case cases[] = {
        {{}, {}, {}, {}, true},
        {"", "", "", {}, true},
        {silent, {}, {}, {}, true},  // X11 by default, and nothing answers there
        {{}, "wayland-0", {}, {}, false},
        {silent, "wayland-0", {}, {}, false},  // Wayland's session: Qt takes Wayland
        {{}, {}, "offscreen", {}, false},
        {silent, {}, "offscreen", {}, false},
        {{}, {}, "minimal", {}, false},
        {{}, {}, "vnc:size=800x600", {}, false},
        {{}, {}, "xcb", {}, true},
        {silent, {}, "xcb", {}, true},
        {silent, "wayland-0", "xcb", {}, true},  // X11 asked for by name
        {{}, "wayland-0", "xcb", {}, true},
        {silent, "wayland-0", "wayland", {}, false},
        {silent, "wayland-0", "xcb;wayland", {}, false},  // Qt goes on to Wayland
        {{}, {}, {}, {"-platform", "offscreen"}, false},
        {silent, {}, {}, {"--platform", "minimal"}, false},
        {{}, {}, "offscreen", {"-platform", "xcb"}, true},  // the command line wins, as in Qt
        {":0", {}, {}, {"-display", silent}, true},         // so does Qt's -display
        {{}, {}, {}, {"--display", silent}, true},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.Set("DISPLAY", c.display)
            .Set("WAYLAND_DISPLAY", c.waylandDisplay)
            .Set("QT_QPA_PLATFORM", c.qtPlatform);
        std::vector<std::string> commandLine{"kestrum-manager"};
        commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(c.missing, !MissingDisplay(commandLine).empty())
            << "DISPLAY=" << c.display.value_or("(unset)")
            << " WAYLAND_DISPLAY=" << c.waylandDisplay.value_or("(unset)")
            << " QT_QPA_PLATFORM=" << c.qtPlatform.value_or("(unset)") << " arguments: " << c.arguments.size();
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
