#include "platform/StoreLockFile.h"

#include "platform/FlockWithin.h"
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLockName[] = ".lock";
constexpr mode_t kLockFileMode = 0600;
// How often the lock is taken on a new file before the store counts as locked: only a program
// that keeps changing the folder's ".lock" (another user's, in a folder they can write) gets there.
constexpr int kAttempts = 8;

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

std::chrono::milliseconds Left(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds::zero(),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

// ".lock" opened when it is the store's own.
UniqueFd OpenOwnLockFile(const fs::path& path, const struct stat& folder)
{
    // flock needs no more than a descriptor that reads; a pipe or a device is not waited for.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat file {};
    if (!fd.Valid() || ::fstat(fd.Get(), &file) != 0)
        return UniqueFd();
    const bool own = S_ISREG(file.st_mode) && file.st_nlink == 1 && (file.st_mode & 07777 & ~kLockFileMode) == 0
                     && (file.st_uid == folder.st_uid || file.st_uid == ::geteuid());
    return own ? std::move(fd) : UniqueFd();
}

// A new lock file in place of whatever ".lock" names: made under a temporary name, as whole-file
// writes name theirs, and renamed over it.
UniqueFd ReplaceLockFile(const fs::path& folder, std::error_code& error)
{
    std::string temporary = (folder / (std::string(".") + kLockName + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        error = LastError();
        return UniqueFd();
    }
    // The file made just now (O_EXCL) gets its mode through its own descriptor, whatever the umask.
    if (::fchmod(fd.Get(), kLockFileMode) != 0 || ::rename(temporary.c_str(), (folder / kLockName).c_str()) != 0) {
        error = LastError();
        ::unlink(temporary.c_str());
        return UniqueFd();
    }
    return fd;
}

// The store's own lock file, opened, or put in place when something else stands there.
UniqueFd OpenLockFile(const fs::path& folder, Clock::time_point deadline, std::error_code& error)
{
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        error = LastError();
        return UniqueFd();
    }
    const fs::path path = folder / kLockName;
    if (UniqueFd fd = OpenOwnLockFile(path, folderInfo); fd.Valid())
        return fd;
    // Looked at again under the folder's lock: another replacement may have ended meanwhile.
    const FolderLock replacing(folder, LOCK_EX, Left(deadline));
    if (!replacing.Held()) {
        error = replacing.Error();
        return UniqueFd();
    }
    if (UniqueFd fd = OpenOwnLockFile(path, folderInfo); fd.Valid())
        return fd;
    return ReplaceLockFile(folder, error);
}

// Whether ".lock" in `folder` names the file open as `fd`.
bool StillNamed(const fs::path& folder, int fd)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat((folder / kLockName).c_str(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

}  // namespace

std::error_code LockStoreLockFile(UniqueFd& lock, const fs::path& folder, int operation,
                                  std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    for (int attempt = 1;; ++attempt) {
        if (!lock.Valid()) {
            std::error_code error;
            lock = OpenLockFile(folder, deadline, error);
            if (error)
                return error;
        }
        if (const std::error_code error = FlockWithin(lock.Get(), operation, Left(deadline), folder / kLockName))
            return error;
        if (StillNamed(folder, lock.Get()))
            return {};
        lock.Reset();  // gives the lock up
        if (attempt == kAttempts)
            return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
}
