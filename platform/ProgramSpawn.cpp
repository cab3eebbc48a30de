#include "platform/ProgramSpawn.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

// A posix_spawn file-action list for as long as the object lives.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// The program's name and its arguments as exec takes them; the texts live as long as the object.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
    {
        m_texts.reserve(arguments.size() + 1);
        m_texts.push_back(program);
        m_texts.insert(m_texts.end(), arguments.begin(), arguments.end());
        m_argv.reserve(m_texts.size() + 1);
        for (std::string& text : m_texts)
            m_argv.push_back(text.data());
        m_argv.push_back(nullptr);
    }
    char* const* Get() { return m_argv.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_argv;
};

// The file a bare `name` stands for on PATH, as posix_spawnp finds it; a name with a slash is
// itself. Empty when no folder of PATH holds an executable file of that name.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        // An empty entry would mean the current folder; a desktop tool is not looked for there.
        if (folder.empty())
            continue;
        std::string candidate(folder);
        candidate += '/';
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// A posix_spawn attribute set that starts the program with an empty signal mask and every
// signal at its default action: the calling thread's blocked signals and the process's ignored
// ones are this program's business, not the started one's.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// The same for the detached program, after its fork: every action back to the default, then no
// signal blocked. Both calls are safe between fork and exec.
void ResetSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &action, nullptr);  // SIGKILL, SIGSTOP and the unused numbers refuse
    sigset_t none;
    sigemptyset(&none);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the child has one thread; sigprocmask is safe after fork
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The steps of the detached program's own process, after the second fork: only calls that are
// safe between fork and exec in a process with threads. An exec that fails writes its error to
// `failure`, which is closed on exec.
[[noreturn]] void ExecDetached(const char* file, char* const* argv, const SpawnOptions& options, int failure)
{
    int error = 0;
    ResetSignals();
    if (options.standardInput >= 0 && ::dup2(options.standardInput, STDIN_FILENO) < 0)
        error = errno;
    if (!error && !options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0)
        error = errno;
    // Every descriptor above the standard ones goes with the exec (the failure pipe only then).
    if (!error && ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        error = errno;
    if (!error) {
        ::execve(file, argv, environ);
        error = errno;
    }
    while (::write(failure, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options,
                 pid_t& child)
{
    ArgumentVector argv(program, arguments);
    SpawnActions actions;
    if (options.standardInput >= 0)
        posix_spawn_file_actions_adddup2(actions.Get(), options.standardInput, STDIN_FILENO);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(actions.Get(), options.workingFolder.c_str());
    const SpawnAttributes attributes;
    const auto spawn = options.searchPath ? ::posix_spawnp : ::posix_spawn;
    return spawn(&child, program.c_str(), actions.Get(), attributes.Get(), argv.Get(), environ);
}

int SpawnDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const SpawnOptions& options)
{
    const std::string file = options.searchPath ? FindProgram(program) : program;
    if (file.empty())
        return ENOENT;
    ArgumentVector argv(program, arguments);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    UniqueFd failureRead(ends[0]);
    UniqueFd failureWrite(ends[1]);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): both children use only calls that are safe after fork
    const pid_t middle = ::fork();
    if (middle < 0)
        return errno;
    if (middle == 0) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
        const pid_t started = ::fork();
        if (started == 0)
            ExecDetached(file.c_str(), argv.Get(), options, failureWrite.Get());
        ::_exit(started < 0 ? 1 : 0);
    }
    failureWrite.Reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return EAGAIN;  // the second fork failed
    // Nothing to read once the program's exec has closed the pipe; otherwise its error.
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(failureRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}
