#pragma once
// Child processes for tests: starting them, waiting for them, whether they run, the locks they
// hold, and the lines they log.
#include "tests/support/wait/Eventually.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrum::test {

struct SpawnOptions {
    // Where standard output and error go. Not the test's own output, so that a process left
    // behind by a failing test (and its children) never holds it open.
    std::filesystem::path output = "/dev/null";
    // A process group of its own, headed by the new process, as a shell gives a job.
    bool ownProcessGroup = false;
};

// Starts `program` (a name without a slash is looked for on the search path) with the test's
// environment; its process id, or -1 when it could not start.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments = {},
                   const SpawnOptions& options = {})
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status of `pid` if it has ended (128 plus the signal for one a signal ended), and -1
// while it runs. An ended child is reaped: ask once.
inline int ExitStatusNow(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status once `pid` has ended; -1 when it still runs after the limit of every wait.
inline int WaitForExit(pid_t pid)
{
    int status = -1;
    Eventually([&] { return (status = ExitStatusNow(pid)) != -1; });
    return status;
}

// The state letter of a process from /proc (Z for one that ended and was not reaped), or 0 when
// there is none.
inline char ProcessState(const std::filesystem::path& procEntry, pid_t* parent = nullptr)
{
    std::ifstream stat(procEntry / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (parent != nullptr)
        *parent = ppid;
    return state;
}

// Running: ended processes whose parent has not reaped them yet count as gone.
inline bool ProcessRuns(pid_t pid)
{
    const char state = ProcessState(std::filesystem::path("/proc") / std::to_string(pid));
    return state != 0 && state != 'Z';
}

// Ends `pid` (with its process group, when it heads one) at once, and reaps it.
inline void Stop(pid_t pid, bool processGroup = false)
{
    if (pid <= 0)
        return;  // nothing started; kill would take -1 as every process
    kill(processGroup ? -pid : pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs `program` to its end; its exit status, or -1 when it could not start or still ran after
// the limit of every wait (it is ended then).
inline int Run(const std::string& program, const std::vector<std::string>& arguments = {},
               const SpawnOptions& options = {})
{
    const pid_t pid = Spawn(program, arguments, options);
    if (pid <= 0)
        return -1;
    const int status = WaitForExit(pid);
    if (status == -1)
        Stop(pid, options.ownProcessGroup);
    return status;
}

// Whether process `pid` holds the flock of `file` (read from /proc/locks).
inline bool HoldsLock(pid_t pid, const std::filesystem::path& file)
{
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, lockPid, device;
        fields >> number >> kind >> mode >> access >> lockPid >> device;
        if (kind != "FLOCK" || lockPid != std::to_string(pid))
            continue;
        const auto colon = device.rfind(':');
        if (colon != std::string::npos && device.substr(colon + 1) == std::to_string(info.st_ino))
            return true;
    }
    return false;
}

// Another program holding the flock of `file` for as long as the object lives, or until LetGo:
// flock(1) holds it (-o: not its command), in a process group of its own so that both end together.
// With `asUser` (root only) it runs as that user and group, through setpriv(1).
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file, std::optional<uid_t> asUser = std::nullopt)
    {
        SpawnOptions group;
        group.ownProcessGroup = true;
        std::vector<std::string> arguments{"-x", "-o", file.string(), "sleep", "600"};
        std::string program = "flock";
        if (asUser) {
            const std::string id = std::to_string(*asUser);
            arguments.insert(arguments.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
            program = "setpriv";
        }
        m_pid = Spawn(program, arguments, group);
        m_holds = m_pid > 0 && Eventually([&] { return HoldsLock(m_pid, file); });
    }
    ~LockHolder() { LetGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether it came to hold the lock within the limit of every wait.
    bool Holds() const { return m_holds; }
    void LetGo()
    {
        Stop(m_pid, true);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

// Runs `work` on a thread of its own until it ends, at most for the limit of every wait, then
// runs `release` (what lets work that waits without end go on) and joins the thread; whether the
// work ended before the release.
inline bool EndsBeforeRelease(const std::function<void()>& work, const std::function<void()>& release, const char* what)
{
    std::atomic<bool> ended = false;
    std::thread worker([&] {
        work();
        ended = true;
    });
    const bool endedBefore = Eventually([&] { return ended.load(); });
    release();
    JoinWhenEnded(
        worker, [&] { return ended.load(); }, what);
    return endedBefore;
}

// Runs `work` on a thread of its own while `holder` keeps its lock, then lets the holder go and
// joins the thread; whether the work ended while the lock was still held. Work that waits for the
// lock without end ends only once the holder lets go, at the limit of every wait.
inline bool EndsWhileHeld(LockHolder& holder, const std::function<void()>& work, const char* what)
{
    return EndsBeforeRelease(
        work, [&] { holder.LetGo(); }, what);
}

inline std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Matching(const std::filesystem::path& file, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(file))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace kestrum::test
