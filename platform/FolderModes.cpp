#include "platform/FolderModes.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

bool IsFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes one folder whose parent is there, with exactly `mode`. True when it made it; false when
// it was there already; the error otherwise.
bool MakeOne(const std::filesystem::path& path, mode_t mode, std::error_code& error)
{
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST || IsFolder(path))
            return false;
        error = LastError();
        return false;
    }
    // mkdir takes the umask off; the folder just made gets its mode now, through a descriptor of
    // the folder itself. Where another user can write the parent, another folder may have taken
    // its name meanwhile: only one of this program's user is given the mode, another counts as
    // one that was there already.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
        error = LastError();
        return false;
    }
    if (info.st_uid != ::geteuid())
        return false;
    if (::fchmod(fd.Get(), mode) != 0)
        error = LastError();
    return true;
}

}  // namespace

MadeFolder MakeFolder(const std::filesystem::path& folder, mode_t mode)
{
    MadeFolder made;
    std::filesystem::path at;
    bool madeLast = false;
    for (const auto& part : folder.lexically_normal()) {
        if (part.empty())
            continue;  // a trailing separator
        at /= part;
        if (at == at.root_path())
            continue;
        madeLast = MakeOne(at, mode, made.error);
        if (made.error)
            return made;
    }
    if (!IsFolder(folder)) {
        made.error = std::make_error_code(std::errc::not_a_directory);
        return made;
    }
    if (!madeLast)
        made.looserMode = LooserMode(folder, mode);
    return made;
}

std::optional<mode_t> LooserMode(const std::filesystem::path& folder, mode_t mode)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    const mode_t permissions = info.st_mode & 07777;
    if ((permissions & 0777 & ~mode) == 0)
        return std::nullopt;
    return permissions;
}
