#pragma once
// The browser of one single sign-on at a time, as the session drives it (SsoBrowser in
// OAuth2Session.h). The browser is a program of its own (signin/browser), started for the
// sign-on and ended by it, so that the tray program never loads the browser engine.
// Run starts it on the page and returns once it is gone, with its dialog's end code: IDOK only
// when End closed it. End may come from any thread and does nothing when no browser runs. A
// browser program that cannot be started counts as a browser the user closed. Close ends a
// running browser and refuses later ones (the login dialog has gone); Run then gives IDCANCEL.
#include <filesystem>
#include <mutex>
#include <string>

class SsoBrowserWindow {
public:
    explicit SsoBrowserWindow(std::filesystem::path program = DefaultProgram());
    SsoBrowserWindow(const SsoBrowserWindow&) = delete;
    SsoBrowserWindow& operator=(const SsoBrowserWindow&) = delete;

    int Run(const std::u16string& url);
    void End();
    void Close();

    // The browser program beside the running one.
    static std::filesystem::path DefaultProgram();

private:
    std::filesystem::path m_program;
    std::mutex m_mutex;
    int m_control = -1;  // our end of the running browser's input, guarded by m_mutex
    bool m_closed = false;  // guarded by m_mutex
    bool m_ended = false;   // End reached the running browser; guarded by m_mutex
};
