// Without a display: the program answers --help and --version and ends, anything else ends it
// with a message of its own naming the display (not Qt's abort), unless the Qt platform needs
// none; the same with a display where nothing answers, X or Wayland, and with one that takes the
// connection and never answers, within the limit of the display's answer; the demo scripts end
// with such a message, before they build, install or start anything.
#include "app/DisplayCheck.h"
#include "app/DisplayProbe.h"
#include "app/gallery/installation/TestInstallation.h"
#include "tests/app/WaylandStandIn.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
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

// An X display over TCP whose port another program holds: the connection is taken (the system
// queues it) and never answered.
class SilentTcpXDisplay {
public:
    SilentTcpXDisplay()
    {
        constexpr int kXPortBase = 6000;
        for (int number = 90; number < 1000 && !(m_port && m_port->Held()); ++number) {
            m_port.emplace(HeldPort::Options{.port = kXPortBase + number});
            m_name = "127.0.0.1:" + std::to_string(number);
        }
    }
    bool Held() const { return m_port->Held(); }
    const std::string& Name() const { return m_name; }

private:
    std::optional<HeldPort> m_port;
    std::string m_name;
};

// A runtime folder of the test's as XDG_RUNTIME_DIR, with one Wayland display of the test's in it.
class WaylandRuntime {
public:
    WaylandRuntime(const char* display, bool answers) : m_display(m_folder.path() / display, answers)
    {
        m_environment.Set("XDG_RUNTIME_DIR", m_folder.path().string());
    }
    bool Listens() const { return m_display.Listens(); }
    const fs::path& Folder() const { return m_folder.path(); }

private:
    TempFolder m_folder;
    WaylandStandIn m_display;
    ScopedEnvironment m_environment;
};

struct Ended {
    int status;
    std::string output;
    std::chrono::steady_clock::duration took;
};

// Runs to the end within the limit of every wait (status -1 when it still ran, and was ended).
Ended RunToEnd(const std::string& program, const std::vector<std::string>& arguments, const fs::path& output)
{
    const auto started = std::chrono::steady_clock::now();
    const int status = Run(program, arguments, {output, /*ownProcessGroup=*/true});
    return {status, ReadText(output), std::chrono::steady_clock::now() - started};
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

// A display that takes the connection and never answers (an X display over TCP, a Wayland socket
// that listens and is never served) or, without DISPLAY, a Wayland display where nothing listens:
// the start ends within the limit of the display's answer, with status 1 and words that name the
// display, instead of waiting for ever or Qt's abort.
TEST(NoDisplay, ADisplayThatNeverAnswersEndsTheStartWithinTheLimit)
{
    const TestInstallation installation;
    const NoDisplay noDisplay;
    const SilentTcpXDisplay x;
    ASSERT_TRUE(x.Held());
    const WaylandRuntime runtime("silent", /*answers=*/false);
    ASSERT_TRUE(runtime.Listens());
    struct Case {
        std::optional<std::string> display, waylandDisplay;
        std::string named;
    };
    const Case cases[] = {
        {x.Name(), {}, "the X display DISPLAY=" + x.Name() + " does not answer"},
        {{}, "silent", "the Wayland display WAYLAND_DISPLAY=silent does not answer"},
        {{}, "dead", "the Wayland display WAYLAND_DISPLAY=dead does not answer"},
    };
    int index = 0;
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.Set("DISPLAY", c.display).Set("WAYLAND_DISPLAY", c.waylandDisplay);
        const Ended run =
            RunToEnd(KESTRUM_MANAGER_EXE, {}, installation.Root() / ("output-" + std::to_string(index++)));
        EXPECT_EQ(1, run.status) << c.named << ":\n" << run.output;
        EXPECT_LT(run.took, kDisplayAnswerLimit + kTimeOutSlack) << c.named;
        for (const std::string& part : {c.named, std::string("tray program")})
            EXPECT_NE(std::string::npos, run.output.find(part)) << part << " in:\n" << run.output;
    }
}

TEST(NoDisplay, APlatformThatNeedsNoDisplayPasses)
{
    using Value = std::optional<std::string>;
    const std::string silent = SilentXDisplay();
    // wayland-0 answers, nothing serves dead.
    const WaylandRuntime runtime("wayland-0", /*answers=*/true);
    ASSERT_TRUE(runtime.Listens());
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
        {{}, "dead", {}, {}, true},  // Wayland by default, and nothing answers there
        {{}, (runtime.Folder() / "wayland-0").string(), {}, {}, false},  // a path of its own
        {{}, (runtime.Folder() / "dead").string(), {}, {}, true},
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
        {silent, "dead", "wayland", {}, true},            // Wayland asked for alone
        {silent, {}, "wayland", {}, false},               // its default display: wayland-0
        {silent, "wayland-0", "xcb;wayland", {}, false},  // Qt goes on to Wayland
        {{}, "dead", "xcb;wayland", {}, true},            // and finds nothing there either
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

// Without a display the scripts end at once; with an X display that never answers, within the
// limit of the display's answer.
TEST(NoDisplay, TheDemoScriptsEndNamingTheDisplay)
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
    const SilentTcpXDisplay silent;
    ASSERT_TRUE(silent.Held());
    struct Case {
        std::optional<std::string> display;
        std::string named;
    };
    for (const Case& c : {Case{std::nullopt, "DISPLAY (X11) and WAYLAND_DISPLAY are not set"},
                          Case{silent.Name(), "the X display DISPLAY=" + silent.Name() + " does not answer"}}) {
        ScopedEnvironment display;
        display.Set("DISPLAY", c.display);
        for (const char* script : {"run-demo", "run"}) {
            SCOPED_TRACE(std::string(script) + ", " + c.named);
            const Ended run = RunToEnd(std::string(KESTRUM_SOURCE_DIR "/scripts/") + script, {},
                                       folder.path() / (std::string(script) + ".out"));
            EXPECT_NE(0, run.status) << run.output;
            EXPECT_NE(-1, run.status) << "still ran";
            EXPECT_LT(run.took, kDisplayAnswerLimit + kTimeOutSlack);
            EXPECT_NE(std::string::npos, run.output.find(c.named)) << run.output;
            EXPECT_NE(std::string::npos, run.output.find("tray")) << run.output;
            EXPECT_FALSE(fs::exists(demo)) << "made the demo installation";
            EXPECT_FALSE(fs::exists(calls)) << "went on to: " << ReadText(calls);
            fs::remove(folder.path() / (std::string(script) + ".out"));
        }
    }
}

}  // namespace
