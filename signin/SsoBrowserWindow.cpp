#include "signin/SsoBrowserWindow.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/ProgramInfo.h"
#include "platform/ui/Dialog.h"

extern char** environ;

SsoBrowserWindow::SsoBrowserWindow(std::filesystem::path program) : m_program(std::move(program)) {}

std::filesystem::path SsoBrowserWindow::DefaultProgram()
{
    return ProgramFilePath().parent_path() / "kestrum-sso-browser";
}

int SsoBrowserWindow::Run(const std::u16string& url)
{
    // The browser's input is one end of a socket pair: End writes to it without any risk of a
    // SIGPIPE, and when this process ends the browser sees its input close and ends too.
    int control[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        WriteLog("Single sign-on browser: %s\n", std::strerror(errno));
        return kestrum::ui::IDCANCEL;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            ::close(control[0]);
            ::close(control[1]);
            return kestrum::ui::IDCANCEL;
        }
        m_control = control[0];
        m_ended = false;
    }
    std::string program = m_program.string();
    std::string address = WideToUtf8(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, control[1], STDIN_FILENO);
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(control[1]);

    int code = kestrum::ui::IDCANCEL;
    if (error != 0) {
        WriteLog("Single sign-on browser %s: %s\n", program.c_str(), std::strerror(error));
    } else {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
    }
    std::lock_guard lock(m_mutex);
    ::close(m_control);
    m_control = -1;
    // Completed only when the sign-on ended it: a browser that failed on its own (its engine
    // could not start, say) exits with a status that may read as IDOK, and one ended because
    // its dialog went is abandoned.
    return code == kestrum::ui::IDOK && m_ended && !m_closed ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
}

void SsoBrowserWindow::End()
{
    std::lock_guard lock(m_mutex);
    if (m_control >= 0 && ::send(m_control, "end\n", 4, MSG_NOSIGNAL) == 4)
        m_ended = true;
}

void SsoBrowserWindow::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    End();
}
