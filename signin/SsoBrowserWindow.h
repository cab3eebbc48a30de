#pragma once
// The browser of one single sign-on at a time, as the session drives it (SsoBrowser in
// OAuth2Session.h). The browser is a program of its own (signin/browser), started for the
// sign-on and ended by it, so that the tray program never loads the browser engine.
// Run starts it on the page and returns once it is gone, with its dialog's end code: IDOK only
// when End closed it. End may come from any thread and does nothing when no browser runs. An
// address other than http or https, a browser program that cannot be started, or one that is
// not where only root or this user can change it, counts as a browser the user closed, and no
// program is started. Close ends a running browser and refuses later ones
// (the login dialog has gone); Run then gives IDCANCEL. A browser that has not ended a short
// grace after it was told to is ended with a signal, so that a hung browser never holds the
// sign-on.
// The browser gets its address as the first line of its input (a command line is readable by
// every local user, and the address holds the sign-on's state), and inherits no descriptor but
// its input and output.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class SsoBrowserWindow {
public:
    static constexpr std::chrono::seconds kEndGrace{3};
    // An address longer than this is no sign-on page.
    static constexpr std::size_t kMaxAddressBytes = std::size_t{64} * 1024;

    explicit SsoBrowserWindow(std::filesystem::path program = DefaultProgram());
    SsoBrowserWindow(const SsoBrowserWindow&) = delete;
    SsoBrowserWindow& operator=(const SsoBrowserWindow&) = delete;

    int Run(const std::u16string& url);
    void End();
    void Close();

    // The browser program beside the running one.
    static std::filesystem::path DefaultProgram();

private:
    // Waits for the browser `child` to end, ending it once it has outlived the grace; its status.
    int WaitFor(int child);

    std::filesystem::path m_program;
    std::mutex m_mutex;
    std::condition_variable m_told;  // End was called
    int m_control = -1;              // our end of the running browser's input, guarded by m_mutex
    bool m_closed = false;           // guarded by m_mutex
    bool m_ended = false;            // End reached the running browser; guarded by m_mutex
    std::optional<std::chrono::steady_clock::time_point> m_toldAt;  // guarded by m_mutex
};
