#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

constexpr std::string_view kRandomPart = "XXXXXX";

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

bool LockFile(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Whether `path` still names the file open as `fd` (and not some file that took its place).
bool StillNamed(int fd, const std::filesystem::path& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

// Makes the rename itself durable; failure here does not undo a completed write.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates the temporary file and locks it. A clean-up may take the file for a dead writer's in
// the moment between its creation and the lock; then it is gone, and a new one is made.
int CreateLockedTemporary(const std::string& pattern, std::string& temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = pattern;
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (!LockFile(fd, LOCK_EX)) {
            const int error = errno;
            ::unlink(temporary.c_str());
            ::close(fd);
            errno = error;
            return -1;
        }
        if (StillNamed(fd, temporary))
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool IsTemporaryName(std::string_view name, std::string_view targetName)
{
    // "." + target + "." + the random part
    if (name.size() < 2 + 1 + kRandomPart.size() || name.front() != '.')
        return false;
    const std::string_view random = name.substr(name.size() - kRandomPart.size());
    if (name[name.size() - kRandomPart.size() - 1] != '.'
        || !std::all_of(random.begin(), random.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           }))
        return false;
    const std::string_view target = name.substr(1, name.size() - kRandomPart.size() - 2);
    return targetName.empty() ? !target.empty() : target == targetName;
}

void RemoveIfNobodyHolds(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;  // gone already, or another user's
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && StillNamed(fd, path))
        ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes, mode_t mode)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string pattern = (folder / ("." + path.filename().string() + "." + std::string(kRandomPart))).string();
    std::string temporary;
    const int fd = CreateLockedTemporary(pattern, temporary);
    if (fd < 0)
        return LastError();

    std::error_code error;
    std::size_t written = 0;
    while (!error && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno != EINTR)
                error = LastError();
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    if (!error && ::fchmod(fd, mode) != 0)
        error = LastError();
    if (!error && ::fsync(fd) != 0)
        error = LastError();
    // Renamed while still locked: until it has its final name, nobody takes it for a dead
    // writer's. The data is already on disk, so closing cannot lose it.
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = LastError();
    if (error)
        ::unlink(temporary.c_str());
    ::close(fd);
    if (error)
        return error;
    SyncFolder(folder);
    return {};
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view targetName)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (IsTemporaryName(entry->path().filename().native(), targetName))
            RemoveIfNobodyHolds(entry->path());
    }
}
