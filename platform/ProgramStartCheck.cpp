#include "platform/ProgramStartCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

// Why `path` (without links) is not a file, or folder, that only root or this user can change.
std::optional<std::string> NotOurs(const std::filesystem::path& path, bool folder)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return path.string() + ": " + std::generic_category().message(errno);
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return path.string() + (folder ? ": not a folder" : ": not a regular file");
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return path.string() + ": owned by user " + std::to_string(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return path.string() + ": writable by others (mode " + mode + ")";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ProgramStartRefusal(const std::filesystem::path& program)
{
    if (!program.is_absolute())
        return program.string() + ": not an absolute path";
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(program, error);
    if (error)
        return program.string() + ": " + error.message();
    const std::filesystem::path namingFolder = std::filesystem::canonical(program.parent_path(), error);
    if (error)
        return program.parent_path().string() + ": " + error.message();
    if (auto refused = NotOurs(namingFolder, true))
        return refused;
    if (auto refused = NotOurs(real.parent_path(), true))
        return refused;
    return NotOurs(real, false);
}
