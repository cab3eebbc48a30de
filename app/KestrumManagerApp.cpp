#include "app/KestrumManagerApp.h"

#include "app/NamedLock.h"
#include "core/ConfigData.h"
#include "core/WriteLog.h"
#include "credentials/StartupCleanup.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramSpawn.h"
#include "platform/ProgramStartCheck.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QStyleFactory>

std::unique_ptr<NamedLock> g_restartMutex;
CKestrumManagerApp theApp;

namespace {

// The single-instance lock stays open, unreleased, for the life of the process.
std::unique_ptr<NamedLock> g_singleInstance;

void RunRealMainWindow()
{
    CKestrumManagerDlg dialog(RestartApplication);
    kestrum::ui::SetMainWnd(&dialog);
    dialog.DoModal();  // its end code is not used
    kestrum::ui::SetMainWnd(nullptr);
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += argument;
    }
    return line;
}

bool CKestrumManagerApp::InitInstance(const std::vector<std::string>& commandLine)
{
    // 1. A relaunched instance waits until the one that started it has gone.
    if (JoinCommandLine(commandLine).find("--Restart") != std::string::npos)
        WaitForPreviousInstance();

    // 2-7. The look of the class library's visual manager: one known style everywhere.
    if (QApplication::instance() != nullptr)
        QApplication::setStyle(QStyleFactory::create("Fusion"));

    // 8. Single instance: a second instance ends here, silently, before the settings are read.
    auto single = std::make_unique<NamedLock>(kSingleInstanceMutexName);
    const bool alreadyRunning = single->IsOpen() && !single->TryLock();
    if (!alreadyRunning) {
        g_singleInstance = std::move(single);
        // 9. The settings; a missing or unreadable file leaves the defaults.
        ConfigData config;
        const bool loaded = config.LoadFromFile();
        // 10. Certificates bound to the provider that the settings do not list.
        RemoveStaleCspCertificatesAtStartup(config, loaded);
        // 11. The main window, modally.
        if (runMainWindow)
            runMainWindow();
        else
            RunRealMainWindow();
    }

    // 13. The hand-off lock is closed here but not given up: the relaunched instance may go on
    // only once this process has ended.
    if (g_restartMutex) {
        g_restartMutex->HoldUntilExit();
        g_restartMutex.reset();
    }
    return false;
}

int WaitForPreviousInstance()
{
    g_restartMutex = std::make_unique<NamedLock>(kRestartMutexName);
    if (g_restartMutex->IsOpen()) {
        g_restartMutex->Lock();  // at once when nobody holds it
        g_restartMutex->Unlock();
    }
    g_restartMutex.reset();
    return 1;
}

bool RestartApplication()
{
    // Once this process has taken the lock it keeps it until it ends; a second call finds it
    // taken by ourselves, starts nothing and leaves the first relaunch pending.
    static bool s_lockTaken = false;
    if (s_lockTaken) {
        g_restartMutex.reset();
        return false;
    }
    g_restartMutex = std::make_unique<NamedLock>(kRestartMutexName);
    if (!g_restartMutex->IsOpen()) {
        g_restartMutex.reset();
        return false;
    }
    if (!g_restartMutex->TryLock()) {
        // Another instance's relaunch is pending: wait for it to end, then give up.
        g_restartMutex->Lock();
        g_restartMutex->Unlock();
        g_restartMutex.reset();
        return false;
    }
    s_lockTaken = true;
    g_restartMutex->HoldUntilExit();  // closing the object later must not give the lock up

    // The installed path, also after an upgrade replaced the running file: the file started is
    // then another than the one running, so it is checked as every program we start is.
    const std::string program = ProgramFilePath().string();
    if (program.empty())
        return false;
    if (const auto refused = ProgramStartRefusal(program)) {
        WriteLog("The program could not be restarted: %s\n", refused->c_str());
        return false;
    }
    // An argument vector, no shell: the path may hold spaces or anything else.
    pid_t child = 0;
    return SpawnProgram(program, {"--Restart"}, {}, child) == 0;
}
