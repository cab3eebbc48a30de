#include "core/WriteLog.h"

#include "core/DataFolder.h"
#include "platform/UserName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_clockMutex;
std::function<std::chrono::system_clock::time_point()> g_clock;

std::tm LocalNow()
{
    std::chrono::system_clock::time_point now;
    {
        std::lock_guard lock(g_clockMutex);
        now = g_clock ? g_clock() : std::chrono::system_clock::now();
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::string DateString(const std::tm& local)
{
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d", &local);
    return std::string(buffer, n);
}

std::filesystem::path LogFilePathFor(const std::tm& local)
{
    const auto data = ResolveDataFolder();
    std::error_code ec;
    auto folder = data / "Logs";
    if (!std::filesystem::is_directory(folder, ec))
        folder = data;
    return folder / (DateString(local) + "-KestrumManager-" + GetWindowsUserName() + ".log");
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string BuildLogLineFormat(std::string_view format, const std::tm& local)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%.2d/%.2d %.2d:%.2d:%.2d ", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    std::string out(prefix);
    out.reserve(out.size() + format.size() + 8);
    char previous = 0;
    for (const char c : format) {
        if (previous == '\n')
            out.append(15, ' ');
        if (c == '\n' && previous != '\r')
            out.push_back('\r');
        out.push_back(c);
        previous = c;
    }
    if (previous != '\n')
        out.append("\r\n");
    return out;
}

std::string BuildLogLineFormat(std::string_view format)
{
    return BuildLogLineFormat(format, LocalNow());
}

std::string GetDateString()
{
    return DateString(LocalNow());
}

std::filesystem::path CurrentLogFilePath()
{
    return LogFilePathFor(LocalNow());
}

void SetLogClockForTesting(std::function<std::chrono::system_clock::time_point()> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

void WriteLog(const char* format, ...)
{
    const int savedErrno = errno;
    const std::tm local = LocalNow();
    const auto path = LogFilePathFor(local);
    const std::string lineFormat = BuildLogLineFormat(format ? format : "", local);

    // The whole line is formatted first and written with one call, so that lines of several
    // threads and processes appending to the same file never mix.
    std::string line;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::vsnprintf(nullptr, 0, lineFormat.c_str(), copy);
    va_end(copy);
    if (needed > 0) {
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), lineFormat.c_str(), args);
        line.resize(static_cast<size_t>(needed));
    }
#pragma GCC diagnostic pop
    va_end(args);

    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fputs("ERROR: no log file", stderr);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } else {
        WriteAll(fd, line);
        ::close(fd);
    }
    errno = savedErrno;
}
