#include "core/WriteLog.h"

#include "core/DataFolder.h"
#include "core/LogText.h"
#include "platform/UniqueFd.h"
#include "platform/UserName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The day's log file: "YYYYMMDD-KestrumManager-<user>.log".
constexpr std::string_view kLogNameWord = "-KestrumManager-";
constexpr std::string_view kLogNameEnd = ".log";
constexpr std::size_t kLogDateDigits = 8;

std::string LogFileName(const std::string& date, const std::string& user)
{
    return date + std::string(kLogNameWord) + user + std::string(kLogNameEnd);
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

// The day's log file, kept open from one line to the next while the lines' path is its own and
// names it still (a file deleted or replaced meanwhile, by the log retention of another instance
// for example, is opened again). Other instances and threads append to the same file: each line
// is one write in append mode. Opening and closing the file and looking the user's name up in
// the password database for every line would cost a service call a good part of its time.
class KeptLogFile {
public:
    // The account name of the effective user, read again only when that user changes.
    std::string UserName()
    {
        std::lock_guard lock(m_mutex);
        return UserNameLocked();
    }

    // Writes `line` to the day's file of the data folder `data` for the local date `date`
    // ("%Y%m%d"); false when it cannot be opened.
    bool Append(const std::filesystem::path& data, const std::string& date, const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        const std::string name = LogFileName(date, UserNameLocked());
        // The file open in the Logs folder is still there, so is the folder: the line goes there
        // without a look at the folder.
        if (!(m_fd >= 0 && m_inLogs && data == m_data && name == m_name && StillNamesIt())) {
            // The file is opened in the folder that was checked, not by its path again.
            const UniqueFd logs = OpenLogsFolder(data);
            const bool inLogs = logs.Valid();
            const std::filesystem::path path = (inLogs ? data / "Logs" : data) / name;
            if (!(m_fd >= 0 && path == m_path && StillNamesIt())
                && !Open(inLogs ? logs.Get() : AT_FDCWD, inLogs ? std::filesystem::path(name) : path, path))
                return false;
            m_data = data;
            m_name = name;
            m_inLogs = inLogs;
        }
        WriteAll(m_fd, line);
        return true;
    }

private:
    std::string UserNameLocked()
    {
        const uid_t user = ::geteuid();
        if (!m_userRead || user != m_user) {
            m_userName = GetWindowsUserName();
            m_user = user;
            m_userRead = true;
        }
        return m_userName;
    }
    bool StillNamesIt() const
    {
        struct stat st {};
        return ::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode && st.st_nlink == 1;
    }
    // The data folder may be one that other users can write to (a shared one of the machine
    // configuration): what stands at the day's path is written only when it is a file of this
    // user with no other name. A link there is not followed, and a file of another user, or a
    // pipe (which would block the open), is left alone.
    // `at` and `name` open the file that `path` names.
    bool Open(int at, const std::filesystem::path& name, const std::filesystem::path& path)
    {
        Close();
        m_fd = ::openat(at, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat st {};
        // A file with a second name (a hard link made by another user to a file of ours) is
        // not the day's log alone: writing it would write that other file.
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_nlink != 1) {
            Close();
            return false;
        }
        m_path = path;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        return true;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
        m_data.clear();
        m_name.clear();
        m_inLogs = false;
    }

    std::mutex m_mutex;
    bool m_userRead = false;
    uid_t m_user = 0;
    std::string m_userName;
    // The open file, and the data folder and file name it was opened for.
    int m_fd = -1;
    std::filesystem::path m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::filesystem::path m_data;
    std::string m_name;
    bool m_inLogs = false;
};

// Lives until the process ends, so that lines logged while other objects are destroyed at exit
// still reach the file; the system closes it then (and it is closed on exec).
KeptLogFile& LogFile()
{
    static KeptLogFile* const file = new KeptLogFile;
    return *file;
}

std::filesystem::path LogFilePathFor(const std::tm& local)
{
    const auto data = ResolveDataFolder();
    return (OpenLogsFolder(data).Valid() ? data / "Logs" : data) / LogFileName(DateString(local), LogFile().UserName());
}

}  // namespace

UniqueFd OpenLogsFolder(const std::filesystem::path& dataFolder)
{
    // A Logs of another user's making (in a data folder that others could once write to) would
    // let that user remove or replace the lines; a link would send them, and the retention, to
    // a folder of someone's choosing.
    UniqueFd folder(::open((dataFolder / "Logs").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (folder.Valid()
        && (::fstat(folder.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0)))
        folder.Reset();
    return folder;
}

bool IsLogFileName(std::string_view name)
{
    const auto digits = name.substr(0, kLogDateDigits);
    const auto rest = name.substr(digits.size());
    return digits.size() == kLogDateDigits
           && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
           && rest.size() > kLogNameWord.size() + kLogNameEnd.size()
           && rest.substr(0, kLogNameWord.size()) == kLogNameWord
           && rest.substr(rest.size() - kLogNameEnd.size()) == kLogNameEnd;
}

std::string BuildLogLineFormat(std::string_view format, const std::tm& local)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%.2d/%.2d %.2d:%.2d:%.2d ", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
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
    const std::string lineFormat = BuildLogLineFormat(format ? format : "", local);

    // The whole line is formatted first and written with one call, so that lines of several
    // threads and processes appending to the same file never mix. Its text arguments may come
    // from outside: their control characters are written escaped, so that they cannot start a
    // line of their own.
    va_list args;
    va_start(args, format);
    const std::string line = FormatLogText(lineFormat.c_str(), args);
    va_end(args);

    if (!LogFile().Append(ResolveDataFolder(), DateString(local), line)) {
        std::fputs("ERROR: no log file", stderr);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    errno = savedErrno;
}
