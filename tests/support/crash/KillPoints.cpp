#include "tests/support/crash/KillPoints.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

// The system calls that can change what is on disk. Only these count as kill points: a process
// killed at any other call leaves what it would leave killed at the next of these, and the
// others (the memory allocator's above all) come and go from one run to the next.
bool ChangesFiles(long number)
{
    static constexpr std::array kCalls{
        SYS_open,   SYS_openat,    SYS_creat,    SYS_write,     SYS_pwrite64, SYS_writev,    SYS_pwritev,
        SYS_close,  SYS_rename,    SYS_renameat, SYS_renameat2, SYS_unlink,   SYS_unlinkat,  SYS_link,
        SYS_linkat, SYS_mkdir,     SYS_mkdirat,  SYS_rmdir,     SYS_fsync,    SYS_fdatasync, SYS_fchmod,
        SYS_chmod,  SYS_ftruncate, SYS_truncate, SYS_flock,     SYS_fcntl,
    };
    return std::find(kCalls.begin(), kCalls.end(), number) != kCalls.end();
}

// The number of the system call a stopped child is entering.
long CallNumber(pid_t child)
{
#if defined(__x86_64__)
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, child, nullptr, &registers) == 0)
        return static_cast<long>(registers.orig_rax);
#else
#error "KillPoints reads the system call number of x86-64 only"
#endif
    return -1;
}

enum class Run {
    Killed,
    Finished,
    NoTracing
};

// One run of the action in a traced child, killed on entering its n-th system call that changes files.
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
        if (!inCall && ChangesFiles(CallNumber(child)) && ++entered == n)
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
        case Run::NoTracing: return -1;
        case Run::Finished: return n - 1;
        case Run::Killed: check(n); break;
        }
    }
}
