#include "app/DisplayProbe.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A child process that is ended and reaped when the object goes, unless it was reaped before.
class AskingChild {
public:
    explicit AskingChild(pid_t pid) : m_pid(pid) {}
    ~AskingChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Reap();
        }
    }
    AskingChild(const AskingChild&) = delete;
    AskingChild& operator=(const AskingChild&) = delete;

    // Waits for the child's end: its exit status, or -1 when a signal ended it.
    int Reap()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid;
};

// Whether the write end of a pipe that only `child` holds was closed within `limit`: the child
// has ended then.
bool EndsWithin(const UniqueFd& readEnd, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    pollfd hangup{readEnd.Get(), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&hangup, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Runs `ask` in a child process: its result (0 to 255; -1 for a child a signal ended), or
// std::nullopt when the child had not ended within `limit` and was ended. The child asks and
// ends at once, running none of this process's exit handlers. Where no child can be started,
// nothing is asked and the answer is 0: Qt finds out for itself.
template <class Ask>
std::optional<int> AskInChild(const Ask& ask, std::chrono::milliseconds limit)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return 0;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called at the start, before any thread
    const pid_t pid = ::fork();
    if (pid < 0)
        return 0;
    if (pid == 0)
        ::_exit(ask());  // its end of the pipe closes with it
    AskingChild child(pid);
    writeEnd.Reset();
    if (!EndsWithin(readEnd, limit))
        return std::nullopt;
    return child.Reap();
}

// The socket of a Wayland display as its clients find it.
std::string WaylandSocket(const std::string& name)
{
    if (name.starts_with('/'))
        return name;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe): before any thread
    return folder != nullptr && *folder != '\0' ? std::string(folder) + "/" + name : std::string();
}

// In the child: 0 when the compositor at `path` answers wl_display.sync, 1 otherwise. Only system
// calls, so that nothing that another thread held at the fork is needed.
int AskWayland(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (!socket.Valid() || ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 1;
    // The display (object 1) is asked to sync (opcode 0) with a new callback (object 2); the
    // compositor answers with the callback's done event. A message: the object, then its size in
    // bytes in the upper half of a word and the opcode in the lower, then the arguments.
    constexpr std::uint32_t kDisplay = 1, kSync = 0, kCallback = 2;
    const std::array<std::uint32_t, 3> sync = {kDisplay, (12U << 16U) | kSync, kCallback};
    if (::send(socket.Get(), sync.data(), sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync))
        return 1;
    std::array<std::uint32_t, 2> header{};
    return ::recv(socket.Get(), header.data(), sizeof header, MSG_WAITALL) == static_cast<ssize_t>(sizeof header) ? 0
                                                                                                                  : 1;
}

}  // namespace

std::optional<int> XDisplayConnectionError(const std::string& name, std::chrono::milliseconds limit)
{
    const auto result = AskInChild(
        [&name] {
            xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
            const int error = xcb_connection_has_error(connection);
            xcb_disconnect(connection);
            return error;
        },
        limit);
    // A child that a signal ended did not connect.
    if (result && *result < 0)
        return XCB_CONN_ERROR;
    return result;
}

bool WaylandDisplayAnswers(const std::string& name, std::chrono::milliseconds limit)
{
    const std::string path = WaylandSocket(name);
    return AskInChild([&path] { return AskWayland(path); }, limit) == 0;
}
