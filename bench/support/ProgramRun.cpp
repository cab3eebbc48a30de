/*
 * Starts a program with the first-window probe preloaded and measures it. The constructor builds
 * the child's environment from this process's variables, then the caller's additions, then the
 * probe's own variables. It opens a pipe whose write end only the child keeps, and spawns the
 * child with its output discarded. WaitFirstWindow reads the probe's line from that pipe and turns
 * its timestamp into seconds since the spawn. ResidentBytesWhenIdle polls /proc until processor
 * time stops growing, and the destructor kills and reaps the child.
 */
#include "bench/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestrum::bench {

namespace {

std::int64_t MonotonicNs(std::chrono::steady_clock::time_point t)
{
    // The probe's "shown" timestamp is compared with this count, so both sides must read the same
    // monotonic clock.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// User plus system time of a process in clock ticks; -1 when it is gone.
long long ProcessorTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces or ')', so fields are counted after the last
    // ')'. A missing file gives empty text and so -1.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 3 && field == "Z")
            return -1;
        if (index == 14)
            utime = std::atoll(field.c_str());
        if (index == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

long ResidentBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) * 1024;
    return 0;
}

}  // namespace

ProgramRun::ProgramRun(const ProgramStart& start)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_probeFd = fds[0];
    // F_DUPFD takes the lowest free descriptor at 100 or above and does not copy close-on-exec, so
    // only this copy survives into the child. KESTRUM_PROBE_FD tells the probe its number.
    const int childFd = ::fcntl(fds[1], F_DUPFD, 100);  // without close-on-exec: the probe writes here
    ::close(fds[1]);

    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : start.environment)
        environment[name] = value;
    // These are set last, so neither the inherited environment nor the caller's entries can
    // replace the probe's variables.
    environment["LD_PRELOAD"] = FirstWindowProbeLibrary().string();
    environment["KESTRUM_PROBE_FD"] = std::to_string(childFd);
    environment["KESTRUM_PROBE_EXIT"] = start.exitWhenShown ? "1" : "0";
    environment["KESTRUM_PROBE_WINDOW"] = start.window;

    std::vector<std::string> envTexts;
    envTexts.reserve(environment.size());
    for (const auto& [name, value] : environment)
        envTexts.emplace_back(name).append("=").append(value);
    std::vector<char*> envp;
    envp.reserve(envTexts.size() + 1);
    for (auto& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string programText = start.program.string();
    std::vector<std::string> argTexts{programText};
    argTexts.insert(argTexts.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    argv.reserve(argTexts.size() + 1);
    for (auto& text : argTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // The programs' own output (the offscreen platform's notes) would only clutter the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_started = std::chrono::steady_clock::now();
    const int error = ::posix_spawn(&m_pid, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(childFd);
    if (error != 0)
        throw std::runtime_error("cannot start " + programText);
}

ProgramRun::~ProgramRun()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_probeFd);
}

std::optional<double> ProgramRun::WaitFirstWindow(std::chrono::seconds limit)
{
    std::string received;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (received.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd pfd{m_probeFd, POLLIN, 0};
        // A timeout or an interrupted poll loops back, and the remaining time is checked again
        // there.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(m_probeFd, buffer, sizeof buffer);
        // Zero means end-of-file because every writer has closed the pipe.
        if (n <= 0)
            return std::nullopt;  // the program ended without a window
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // Only the first line counts. Its form is "shown <nanoseconds> <name>", and the text after the
    // number becomes the window name even when the first word differs.
    std::istringstream line(received.substr(0, received.find('\n')));
    std::string word;
    long long shownNs = 0;
    line >> word >> shownNs;
    std::getline(line >> std::ws, m_title);
    if (word != "shown")
        return std::nullopt;
    // Example: a start at 5000000000 ns and a window shown at 5250000000 ns give 0.25 seconds.
    return static_cast<double>(shownNs - MonotonicNs(m_started)) / 1e9;
}

long ProgramRun::ResidentBytesWhenIdle(std::chrono::milliseconds quiet, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    long long last = ProcessorTicks(m_pid);
    // Samples are `quiet` apart, and two equal samples mean no processor time was used in between.
    // If `limit` passes first, the size is read while the program is still busy.
    while (last >= 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(quiet);
        const long long now = ProcessorTicks(m_pid);
        if (now == last)
            break;
        last = now;
    }
    return last < 0 ? 0 : ResidentBytes(m_pid);
}

std::filesystem::path ManagerProgram()
{
    return KESTRUM_PROGRAM;
}

std::filesystem::path FirstWindowProbeLibrary()
{
    return KESTRUM_FIRST_WINDOW_PROBE;
}

std::filesystem::path BareDialogProgram()
{
    return KESTRUM_BARE_DIALOG;
}

std::filesystem::path LoginDialogFloorProgram()
{
    return KESTRUM_LOGIN_DIALOG_FLOOR;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Example: {4, 1, 3, 2} sorts to {1, 2, 3, 4}, and middle 2 gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace kestrum::bench
