#pragma once
// What the session flows need of the main window (CKestrumManagerDlg) and of the credential
// page (CListCertView). The windows implement these on the GUI thread; tests implement them
// with recorders.
#include "core/ConfigData.h"

#include <string>

// The owner of a renewal: a window with a settings copy that a failure ends.
class SessionOwner {
public:
    virtual ~SessionOwner() = default;
    // The window's own settings copy (m_config of the main window, the page's copy).
    virtual ConfigData& Config() = 0;
    // Ends the window's modal run; for the main window this ends the program.
    virtual void EndDialog(int code) = 0;
    // Starts the window's credential synchronisation worker.
    virtual void StartCredentialSync() = 0;
};

class MainWindowAccess : public SessionOwner {
public:
    // m_firstShowDone: false after initialisation, true once the first display started the
    // synchronisation.
    virtual bool FirstShowDone() const = 0;
    virtual void SetFirstShowDone() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void AddTrayIcon() = 0;
    // Runs the login dialog (CLogin) modally: 1 signed in (already saved), 2 cancelled,
    // 4 language changed (already saved).
    virtual int RunLoginDialog() = 0;
    virtual void SetWindowTitle(const std::u16string& title) = 0;
    // The notice timer (id 1224): stopped while a logout asks, re-armed afterwards
    // (RestartTimer logs "Unable to obtain timer" when it cannot).
    virtual void KillNoticeTimer() = 0;
    virtual void RestartTimer() = 0;
    // The relaunch: destroys the window, posts the quit message and waits a second ...
    virtual void DestroyWindowAndQuit() = 0;
    // ... then starts the new instance; false when it cannot be started.
    virtual bool RestartApplication() = 0;
    // A plain system message box without owner, for when the window is already gone.
    virtual void ShowPlainMessage(const std::u16string& text, const std::u16string& caption, unsigned style) = 0;
};
