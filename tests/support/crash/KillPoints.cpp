#include "tests/support/crash/KillPoints.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Run { Killed, Finished, NoTracing };

// One run of the action in a traced child, killed on entering its n-th system call.
Run RunUntilCall(const std::function<void()>& action, int n)
{
    const pid_t child = ::fork();
    if (child < 0)
        return Run::NoTracing;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        ::raise(SIGSTOP);
        action();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)
        || ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return Run::NoTracing;
    }
    int entered = 0;
    bool inCall = false;
    int pendingSignal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, pendingSignal) != 0)
            break;
        pendingSignal = 0;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            return Run::Finished;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pendingSignal = WSTOPSIG(status);  // a signal of the action's own: pass it on
            continue;
        }
        if (!inCall && ++entered == n)
            break;
        inCall = !inCall;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return Run::Killed;
}

}  // namespace

int KillAtEachSystemCall(const std::function<void()>& prepare, const std::function<void()>& action,
                         const std::function<void(int n)>& check)
{
    for (int n = 1;; ++n) {
        prepare();
        switch (RunUntilCall(action, n)) {
        case Run::NoTracing:
            return -1;
        case Run::Finished:
            return n - 1;
        case Run::Killed:
            check(n);
            break;
        }
    }
}
