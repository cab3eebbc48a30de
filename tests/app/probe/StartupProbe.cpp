// Runs the program's start-up with a stand-in main window driven by the environment, and
// writes what happened to PROBE_LOG, one line per event:
//   main <pid> marker=<0|1> lockfds=<n>   the main window's turn; whether PROBE_MARKER existed;
//                                         how many start-up lock files the process has open
//   relaunch <0|1>                        result of RestartApplication (PROBE_RELAUNCH=n calls,
//                                         made only by an instance started without --Restart;
//                                         with PROBE_INHERIT=1 a descriptor without close-on-exec
//                                         is open when they are made)
//   startfds <list>                       the descriptors a relaunched instance has open as it
//                                         starts, before it opens any
// PROBE_RELAUNCH_WHEN=<file> makes the relaunches wait until the file exists (at most for the
// tests' limit of a wait). PROBE_HOLD_MS keeps the main window's turn that long; PROBE_HOLD_UNTIL=<file> keeps that of a
// relaunched instance until the file exists (at most for the tests' limit of a wait); after start-up returns, PROBE_LINGER_MS passes
// before PROBE_MARKER is written and the process ends.
#include "app/KestrumManagerApp.h"
#include "app/NamedLock.h"
#include "platform/ui/Wnd.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/wait/Eventually.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Env(const char* name)
{
    return EnvValue(name).value_or("");
}

int EnvInt(const char* name)
{
    return std::atoi(Env(name).c_str());
}

void Log(const std::string& line)
{
    const std::string path = Env("PROBE_LOG");
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
}

// The descriptors of this process, in order, "0,1,2".
std::string OpenDescriptors()
{
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        numbers.push_back(std::atoi(entry.path().filename().c_str()));
    std::sort(numbers.begin(), numbers.end());
    // The listing's own descriptor is the highest: it was opened last.
    if (!numbers.empty())
        numbers.pop_back();
    std::string list;
    for (const int number : numbers)
        list += (list.empty() ? "" : ",") + std::to_string(number);
    return list;
}

// Open files of this process that are lock files of the start-up (in the lock folder).
int OpenLockFiles()
{
    const auto folder = LockFolder();
    if (!folder)
        return -1;
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target.extension() == ".lock" && target.parent_path() == *folder)
            ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> commandLine(argv, argv + argc);
    const bool relaunched = JoinCommandLine(commandLine).find("--Restart") != std::string::npos;
    if (relaunched)
        Log("startfds " + OpenDescriptors());
    kestrum::ui::UiApplication app(argc, argv);
    theApp.runMainWindow = [&] {
        const std::string marker = Env("PROBE_MARKER");
        const bool markerThere = !marker.empty() && std::filesystem::exists(marker);
        Log("main " + std::to_string(getpid()) + " marker=" + (markerThere ? "1" : "0")
            + " lockfds=" + std::to_string(OpenLockFiles()));
        if (!relaunched) {
            if (EnvInt("PROBE_INHERIT") == 1)
                (void)::open("/dev/null", O_RDONLY);  // left open, as the HTTP library leaves its sockets
            if (const std::string when = Env("PROBE_RELAUNCH_WHEN"); !when.empty())
                kestrum::test::Eventually([&] { return std::filesystem::exists(when); });
            for (int i = 0; i < EnvInt("PROBE_RELAUNCH"); ++i)
                Log(std::string("relaunch ") + (RestartApplication() ? "1" : "0"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(EnvInt("PROBE_HOLD_MS")));
        if (const std::string release = Env("PROBE_HOLD_UNTIL"); relaunched && !release.empty())
            kestrum::test::Eventually([&] { return std::filesystem::exists(release); });
    };
    theApp.InitInstance(commandLine);
    if (!relaunched) {
        std::this_thread::sleep_for(std::chrono::milliseconds(EnvInt("PROBE_LINGER_MS")));
        if (const std::string marker = Env("PROBE_MARKER"); !marker.empty())
            std::ofstream(marker) << "gone\n";
    }
    return 0;
}
