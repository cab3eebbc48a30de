// The class of the program's windows on an X display (run by with-tray-display): the same
// whatever name or path started the program, the menu's link, a link of another name, or the
// program file itself with --Restart as a relaunch starts it, and equal to the desktop entry's
// StartupWMClass, by which a desktop matches the windows to the entry.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrum::test;

// The value of `key` in the desktop entry's main group; empty when it has none.
std::string DesktopEntryValue(const fs::path& entry, const std::string& key)
{
    std::istringstream lines(ReadText(entry));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// What a helper program printed, or nothing when it failed.
std::string Printed(const fs::path& scratch, const std::string& program, const std::vector<std::string>& arguments)
{
    fs::remove(scratch);
    return Run(program, arguments, {scratch}) == 0 ? ReadText(scratch) : std::string();
}

// The visible windows of process `pid`, as the X server lists them.
std::vector<std::string> VisibleWindows(const fs::path& scratch, pid_t pid)
{
    std::istringstream ids(Printed(scratch, "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;)
        windows.push_back(id);
    return windows;
}

// The WM_CLASS of each visible window of process `pid`, as "<instance>,<class>" ("" for a window
// without one); a window gone before it was read is left out.
std::vector<std::string> WindowClasses(const fs::path& scratch, pid_t pid)
{
    static const std::regex parts(R"rx(WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)")rx");
    std::vector<std::string> classes;
    for (const std::string& window : VisibleWindows(scratch, pid)) {
        fs::remove(scratch);
        if (Run("xprop", {"-id", window, "WM_CLASS"}, {scratch}) != 0)
            continue;
        const std::string printed = ReadText(scratch);
        std::smatch match;
        classes.push_back(std::regex_search(printed, match, parts) ? match[1].str() + "," + match[2].str()
                                                                   : std::string());
    }
    return classes;
}

TEST(WindowClass, OneClassWhateverStartedTheProgramEqualToTheDesktopEntrys)
{
    const std::string entryClass =
        DesktopEntryValue(KESTRUM_SOURCE_DIR "/packaging/kestrum-manager.desktop", "StartupWMClass");
    ASSERT_FALSE(entryClass.empty()) << "the desktop entry has no StartupWMClass";

    const TestInstallation installation;
    ScopedEnvironment environment;
    const fs::path runtime = installation.Root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    environment.Set("XDG_RUNTIME_DIR", runtime.string());
    // As installed: the program file in lib/, the link the menu and a terminal start in bin/.
    const fs::path installed = installation.Root() / "usr/lib/kestrum-manager/KestrumManager";
    fs::create_directories(installed.parent_path());
    fs::create_directories(installation.Root() / "usr/bin");
    fs::copy_file(KESTRUM_MANAGER_EXE, installed);
    fs::create_symlink("../lib/kestrum-manager/KestrumManager", installation.Root() / "usr/bin/kestrum-manager");
    fs::create_symlink(installed, installation.Root() / "usr/bin/quorrin-cloud");

    struct Case {
        const char* what;
        fs::path program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the link in bin/", installation.Root() / "usr/bin/kestrum-manager", {}},
        {"a link of another name", installation.Root() / "usr/bin/quorrin-cloud", {}},
        {"the relaunch: the program file with --Restart", installed, {"--Restart"}},
    };
    const fs::path scratch = installation.Root() / "printed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path output = installation.Root() / "program.out";
        const pid_t program = Spawn(c.program.string(), c.arguments, {output});
        ASSERT_GT(program, 0);
        std::vector<std::string> classes;
        EXPECT_TRUE(Eventually([&] { return !(classes = WindowClasses(scratch, program)).empty(); }))
            << ReadText(output);
        for (const std::string& windowClass : classes)
            EXPECT_EQ(entryClass + "," + entryClass, windowClass);
        Stop(program);
    }
}

}  // namespace
