/*
 * Named locks as files in a per-user folder, held with flock. The constructor opens or creates the
 * file, TryLock and Lock take it exclusively, Unlock gives it back, and HoldUntilExit drops the
 * descriptor without closing it, so the lock lasts until the process ends.
 */
#include "app/NamedLock.h"

#include "platform/FolderModes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::filesystem::path> LockFolder()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::error_code error;
        // An error leaves the result false, so an unusable runtime path falls through to the
        // temporary folder.
        if (std::filesystem::is_directory(runtime, error))
            return std::filesystem::path(runtime);
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrum-" + std::to_string(geteuid()));
    if (MakeFolder(folder, 0700).error)
        return std::nullopt;
    struct stat info {};
    // Only a folder of our own that nobody else can write into.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

NamedLock::NamedLock(const std::string& name)
{
    const auto folder = LockFolder();
    if (!folder)
        return;
    m_path = *folder / (name + ".lock");
    // O_NOFOLLOW refuses a symbolic link at the path; a failed open leaves m_fd at -1, and every
    // member then does nothing or returns false.
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool NamedLock::TryLock()
{
    if (m_fd < 0)
        return false;
    // Only EINTR retries; a lock held by another open of the file fails at once with false.
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool NamedLock::Lock()
{
    if (m_fd < 0)
        return false;
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void NamedLock::Unlock()
{
    if (m_fd >= 0)
        flock(m_fd, LOCK_UN);
}

void NamedLock::HoldUntilExit()
{
    // Without the descriptor the destructor skips close, so the flock stays until the process
    // ends.
    m_fd = -1;
}
