#pragma once
// The application object and the start-up sequence: the wait for a previous instance after a
// relaunch, the single-instance test, the settings load and certificate clean-up, and the
// main window's modal run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NamedLock;

// Lock names standing in for the two named mutexes (fixed GUID strings).
inline constexpr const char* kSingleInstanceMutexName = "5b0f3d2e-9c47-4a1b-8e63-d27a4f91c0b8";
inline constexpr const char* kRestartMutexName = "c8e2a417-3f6d-4b95-a0c1-6e9d5b2f7a34";

// The restart hand-off lock of this process: null at start, set by WaitForPreviousInstance and
// RestartApplication, cleared whenever it is closed.
extern std::unique_ptr<NamedLock> g_restartMutex;

class CKestrumManagerApp {
public:
    CKestrumManagerApp() = default;
    // The start-up sequence; always false, so that the process ends after it.
    bool InitInstance(const std::vector<std::string>& commandLine);
    // What runs the main window modally (the real one unless a test gives another).
    std::function<void()> runMainWindow;
};

extern CKestrumManagerApp theApp;

// Waits while a previous instance holds the restart hand-off lock; always 1.
int WaitForPreviousInstance();

// Starts the program again with "--Restart" and keeps the hand-off lock until this process
// ends; true when the new process was started. The new process inherits no descriptor but the
// standard input and outputs. Call it on the GUI thread.
bool RestartApplication();

// The command line as one text, arguments joined by single spaces.
std::string JoinCommandLine(const std::vector<std::string>& arguments);
