// A stand-in for the sign-on browser program, for tests of how the sign-on starts and ends it,
// and for the other programs the tray program starts (the updater).
// It reads its address from the first line of its input, as the browser does, and writes to the
// file named by KESTRUM_STANDIN_REPORT what it was given: its process id, its address, its
// command line and its open descriptors, one "name=value" line each. With KESTRUM_STANDIN_MODE
// "obey" it then exits with 1 (IDOK) on "end" and 2 (IDCANCEL) when its input closes; with
// "ignore" it takes no notice of its input or of SIGTERM and waits until it is killed; with
// "exit" it exits with 2 at once. With "report" it reads no input (its address is empty) and
// exits with 0 once it has written its report.
#include "tests/support/env/ScopedEnv.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The open descriptors, asked one by one, so that listing them opens none.
std::string Descriptors()
{
    std::string list;
    const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 0; fd < most; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            list += (list.empty() ? "" : ",") + std::to_string(fd);
    return list;
}

}  // namespace

int main()
{
    const std::string mode = EnvValue("KESTRUM_STANDIN_MODE").value_or("");
    const bool readsInput = mode != "report";
    std::string received;
    char buffer[4096];
    while (readsInput && received.find('\n') == std::string::npos) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string address = received.substr(0, received.find('\n'));
    std::string commandLine = ReadAll("/proc/self/cmdline");
    for (char& c : commandLine)
        if (c == '\0')
            c = ' ';
    const std::string descriptors = Descriptors();
    if (const auto report = EnvValue("KESTRUM_STANDIN_REPORT")) {
        const std::string temporary = *report + ".part";
        std::ofstream(temporary) << "pid=" << ::getpid() << "\naddress=" << address << "\ncmdline=" << commandLine
                                 << "\nfds=" << descriptors << "\n";
        std::rename(temporary.c_str(), report->c_str());  // complete when it is there
    }
    if (!readsInput)
        return 0;
    if (mode == "exit")
        return 2;
    if (mode == "ignore") {
        ::signal(SIGTERM, SIG_IGN);
        for (;;)
            ::pause();
    }
    for (;;) {
        if (received.find("end\n") != std::string::npos)
            return 1;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return 2;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}
