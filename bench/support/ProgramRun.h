#pragma once
// One run of a Qt program for the start-up benchmarks: started with the first-window probe
// preloaded, watched until its first window is shown, measured, and ended.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::bench {

struct ProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;  // added to (or replacing in) this process's
    std::string window;                              // object name of the window waited for; empty: the first one
    bool exitWhenShown = false;                      // the probe ends the program at that window
};

class ProgramRun {
public:
    explicit ProgramRun(const ProgramStart& start);
    ~ProgramRun();  // ends the program if it still runs
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Seconds from the start to the window shown; nullopt when none came in `limit` or the
    // program ended first.
    std::optional<double> WaitFirstWindow(std::chrono::seconds limit);
    const std::string& WindowName() const { return m_title; }

    // Waits until the program has used no processor time for `quiet`, then its resident
    // memory in bytes (0 when it ended).
    long ResidentBytesWhenIdle(std::chrono::milliseconds quiet, std::chrono::seconds limit);

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_probeFd = -1;
    std::chrono::steady_clock::time_point m_started;
    std::string m_title;
};

// The KestrumManager program of this build.
std::filesystem::path ManagerProgram();
// The probe library preloaded into every run.
std::filesystem::path FirstWindowProbeLibrary();
// The bare Qt program that shows one empty dialog.
std::filesystem::path BareDialogProgram();
// The bare Qt program that shows one dialog with the login dialog's kinds of controls.
std::filesystem::path LoginDialogFloorProgram();

double Median(std::vector<double> values);

}  // namespace kestrum::bench
