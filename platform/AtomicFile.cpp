#include "platform/AtomicFile.h"

#include "platform/FolderListing.h"
#include "platform/UniqueFd.h"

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

// A folder held with flock for as long as the object lives; holds nothing when the folder
// cannot be opened or locked.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& folder, int operation)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!m_fd.Valid())
            return;
        while (::flock(m_fd.Get(), operation) != 0) {
            if (errno != EINTR) {
                m_fd.Reset();
                return;
            }
        }
    }

    bool Held() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};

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
    const FolderLock writing(folder, LOCK_SH);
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
    if (writing.Held())
        ::fsync(writing.Fd());
    return {};
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view targetName)
{
    const std::filesystem::path at = folder.empty() ? "." : folder;
    const FolderLock cleaning(at, LOCK_EX | LOCK_NB);
    if (!cleaning.Held())
        return;
    for (const FolderEntry& entry : ListFolder(cleaning.Fd()))
        if (IsTemporaryName(entry.name, targetName) && IsRegularFile(cleaning.Fd(), entry))
            ::unlinkat(cleaning.Fd(), entry.name.c_str(), 0);
}
