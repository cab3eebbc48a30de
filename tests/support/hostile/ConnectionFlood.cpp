/*
 * Starts the flood program as a child process joined to the test by two close-on-exec pipes: the
 * child reads its standard input from one and writes its standard output into the other. The
 * object keeps the write end of the first, whose closing the child reads as end of input and so
 * stops, and the read end of the second, where the child writes "ready". The destructor closes
 * both, gives the child up to ten seconds to exit, then kills it.
 */
#include "ConnectionFlood.h"

#include "tests/support/wait/Eventually.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

ConnectionFlood::ConnectionFlood(const std::string& address, int port, int idle, int drips)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("connection flood: no pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("connection flood: no pipe");
    }
    std::string program = KESTRUM_CONNECTION_FLOOD_EXE;
    std::vector<std::string> arguments{program, address, std::to_string(port), std::to_string(idle),
                                       std::to_string(drips)};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // In the child every descriptor above standard error is closed, so the flood holds none of the
    // test's sockets or files open.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const int error = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The child's ends were closed in the parent just before, so that m_input is the only write
    // end left and the child's exit shows as end of file on m_output.
    m_input = input[1];
    m_output = output[0];
    if (error != 0) {
        ::close(m_input);
        ::close(m_output);
        throw std::runtime_error("connection flood: not started");
    }
}

ConnectionFlood::~ConnectionFlood()
{
    ::close(m_input);
    ::close(m_output);
    // Polls in 10 ms steps: 1000 tries, ten seconds in all, before SIGKILL; either way the child
    // is reaped.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

bool ConnectionFlood::WaitUntilReady()
{
    pollfd readable{m_output, POLLIN, 0};
    // kWaitLimit is turned into whole milliseconds for poll's timeout.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kestrum::test::kWaitLimit);
    if (::poll(&readable, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char said[16] = {};
    // At most 15 bytes are read into the zeroed buffer, so it stays terminated; end of file (the
    // child exited) or any other first word counts as not ready.
    return ::read(m_output, said, sizeof said - 1) > 0 && std::string(said).starts_with("ready");
}
