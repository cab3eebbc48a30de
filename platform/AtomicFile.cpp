#include "platform/AtomicFile.h"

#include "platform/FolderListing.h"
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace {

constexpr std::string_view kRandomPart = "XXXXXX";

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// How long a write waits for its shared lock on the folder. The lock only tells a clean-up which
// temporary files are a live writer's; its only other holders are a clean-up, for the moment it
// takes to list the folder, and the replacement of a store's lock file (StoreLockFile.h), for the
// moment of a rename. Whoever can read the folder can hold its lock, though, so a write never
// depends on it: past this limit it goes on without, and should a clean-up then take its
// temporary file, the rename fails and the write with it, leaving the old file.
constexpr std::chrono::milliseconds kFolderLockWait{1000};

bool IsTemporaryName(std::string_view name, std::string_view targetName)
{
    // "." + target + "." + the random part
    if (name.size() < 2 + 1 + kRandomPart.size() || name.front() != '.')
        return false;
    const std::string_view random = name.substr(name.size() - kRandomPart.size());
    if (name[name.size() - kRandomPart.size() - 1] != '.' || !std::all_of(random.begin(), random.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
        return false;
    const std::string_view target = name.substr(1, name.size() - kRandomPart.size() - 2);
    return targetName.empty() ? !target.empty() : target == targetName;
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, mode_t mode)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const FolderLock writing(folder, LOCK_SH, kFolderLockWait);
    std::string temporary = (folder / ("." + path.filename().string() + "." + std::string(kRandomPart))).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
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
    if (::close(fd) != 0 && !error)
        error = LastError();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = LastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the rename itself durable; failure here does not undo a completed write.
    if (writing.Opened())
        ::fsync(writing.Fd());
    return {};
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view targetName)
{
    const std::filesystem::path at = folder.empty() ? "." : folder;
    const FolderLock cleaning(at, LOCK_EX, std::chrono::milliseconds::zero());
    if (!cleaning.Held())
        return;
    for (const FolderEntry& entry : ListFolder(cleaning.Fd()))
        if (IsTemporaryName(entry.name, targetName) && IsRegularFile(cleaning.Fd(), entry))
            ::unlinkat(cleaning.Fd(), entry.name.c_str(), 0);
}
