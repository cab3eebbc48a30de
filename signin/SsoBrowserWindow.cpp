#include "signin/SsoBrowserWindow.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramSpawn.h"
#include "platform/ProgramStartCheck.h"
#include "platform/UrlOpener.h"
#include "platform/ui/Dialog.h"

SsoBrowserWindow::SsoBrowserWindow(std::filesystem::path program) : m_program(std::move(program))
{}

std::filesystem::path SsoBrowserWindow::DefaultProgram()
{
    return ProgramFilePath().parent_path() / "kestrum-sso-browser";
}

int SsoBrowserWindow::Run(const std::u16string& url)
{
    std::string program = m_program.string();
    // Only a web page is a sign-on page; the address itself is not logged (it holds the state).
    if (!IsWebAddress(WideToUtf8(url))) {
        WriteLog("Single sign-on browser not started: not an http or https address\n");
        return kestrum::ui::IDCANCEL;
    }
    if (const auto refused = ProgramStartRefusal(m_program)) {
        WriteLog("Single sign-on browser not started: %s\n", refused->c_str());
        return kestrum::ui::IDCANCEL;
    }
    const std::string address = WideToUtf8(url) + "\n";
    if (address.size() > kMaxAddressBytes) {
        WriteLog("Single sign-on browser not started: an address of %zu bytes\n", address.size());
        return kestrum::ui::IDCANCEL;
    }
    // The browser's input is one end of a socket pair: End writes to it without any risk of a
    // SIGPIPE, and when this process ends the browser sees its input close and ends too.
    int control[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        WriteLog("Single sign-on browser: %s\n", std::generic_category().message(errno).c_str());
        return kestrum::ui::IDCANCEL;
    }
    // The address waits in the socket for the browser to read it; it fits without blocking.
    if (::send(control[0], address.data(), address.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
        != static_cast<ssize_t>(address.size())) {
        WriteLog("Single sign-on browser: the address could not be handed over: %s\n",
                 std::generic_category().message(errno).c_str());
        ::close(control[0]);
        ::close(control[1]);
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
        m_toldAt.reset();
    }
    // Its output stays the terminal's.
    pid_t child = -1;
    const int error = SpawnProgram(program, {}, SpawnOptions{.standardInput = control[1]}, child);
    ::close(control[1]);

    int code = kestrum::ui::IDCANCEL;
    if (error != 0) {
        WriteLog("Single sign-on browser %s: %s\n", program.c_str(), std::generic_category().message(error).c_str());
    } else {
        WriteLog("Single sign-on browser started (process %d)\n", static_cast<int>(child));
        const int status = WaitFor(child);
        if (WIFEXITED(status)) {
            code = WEXITSTATUS(status);
            WriteLog("Single sign-on browser ended: %d\n", code);
        } else if (WIFSIGNALED(status)) {
            WriteLog("Single sign-on browser ended by signal %d\n", WTERMSIG(status));
        }
    }
    std::lock_guard lock(m_mutex);
    ::close(m_control);
    m_control = -1;
    // Completed only when the sign-on ended it: a browser that failed on its own (its engine
    // could not start, say) exits with a status that may read as IDOK, and one ended because
    // its dialog went is abandoned.
    return code == kestrum::ui::IDOK && m_ended && !m_closed ? kestrum::ui::IDOK : kestrum::ui::IDCANCEL;
}

int SsoBrowserWindow::WaitFor(int child)
{
    bool killed = false;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        std::unique_lock lock(m_mutex);
        // The child is not waited for yet, so its process id cannot have gone to another.
        if (!killed && m_toldAt && std::chrono::steady_clock::now() - *m_toldAt >= kEndGrace) {
            WriteLog("Single sign-on browser did not end when told: ending it\n");
            ::kill(child, SIGKILL);
            killed = true;
        }
        m_told.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void SsoBrowserWindow::End()
{
    std::lock_guard lock(m_mutex);
    if (m_control < 0)
        return;
    if (!m_toldAt)
        m_toldAt = std::chrono::steady_clock::now();
    if (::send(m_control, "end\n", 4, MSG_NOSIGNAL | MSG_DONTWAIT) == 4)
        m_ended = true;
    m_told.notify_all();
}

void SsoBrowserWindow::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    End();
}
