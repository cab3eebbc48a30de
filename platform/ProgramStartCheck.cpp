#include "platform/ProgramStartCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <system_error>
#include <vector>

namespace {

// More links than this on the way is a loop, as the system counts it.
constexpr int kMaxLinks = 40;

std::string Failed(const std::string& path)
{
    return path + ": " + std::generic_category().message(errno);
}

bool OwnedByRootOrUs(const struct stat& info)
{
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

bool WritableByOthers(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string WritableByOthersText(const std::string& path, const struct stat& info)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + ": writable by others (mode " + mode + ")";
}

std::string OwnerText(const std::string& path, const struct stat& info)
{
    return path + ": owned by user " + std::to_string(info.st_uid);
}

// The names of `path` one by one, as the system walks them.
std::deque<std::string> Names(const std::filesystem::path& path)
{
    std::deque<std::string> names;
    for (const auto& name : path.relative_path())
        if (!name.empty() && name != ".")
            names.push_back(name.string());
    return names;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder)
{
    const auto slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

enum class Kind {
    Program,
    Folder
};

std::optional<std::string> PathRefusal(const std::filesystem::path& program, Kind kind)
{
    if (!program.is_absolute())
        return program.string() + ": not an absolute path";
    // The path is walked name by name as the system resolves it, links followed where they lead,
    // so that every folder and link the start goes through is looked at: the folders up to the
    // root of the path as given and of every link's target alike.
    std::deque<std::string> names = Names(program);
    std::string folder = "/";  // reached so far, without links
    struct stat folderInfo {};
    if (::lstat(folder.c_str(), &folderInfo) != 0)
        return Failed(folder);
    if (!OwnedByRootOrUs(folderInfo))
        return OwnerText(folder, folderInfo);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {
            folder = Parent(folder);
            if (::lstat(folder.c_str(), &folderInfo) != 0)
                return Failed(folder);
            continue;
        }
        const std::string path = Join(folder, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return Failed(path);
        if (!OwnedByRootOrUs(info))
            return OwnerText(path, info);
        // Whoever may write a folder may put another entry in the place of this one. A sticky
        // folder lets only an entry's owner (root or this user, as checked) do that: it serves on
        // the way, but the folder that names the program itself must be writable by nobody else.
        const bool last = names.empty();
        if (WritableByOthers(folderInfo) && ((last && kind == Kind::Program) || (folderInfo.st_mode & S_ISVTX) == 0))
            return WritableByOthersText(folder, folderInfo);
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks)
                return path + ": too many links";
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(path, error);
            if (error)
                return path + ": " + error.message();
            std::deque<std::string> targetNames = Names(target);
            names.insert(names.begin(), targetNames.begin(), targetNames.end());
            if (target.is_absolute()) {
                folder = "/";
                if (::lstat(folder.c_str(), &folderInfo) != 0)
                    return Failed(folder);
            }
            continue;
        }
        if (last) {
            if (kind == Kind::Program && !S_ISREG(info.st_mode))
                return path + ": not a regular file";
            if (kind == Kind::Folder && !S_ISDIR(info.st_mode))
                return path + ": not a folder";
            if (WritableByOthers(info))
                return WritableByOthersText(path, info);
            return std::nullopt;
        }
        if (!S_ISDIR(info.st_mode))
            return path + ": not a folder";
        folder = path;
        folderInfo = info;
    }
    // The path ends in a folder reached on the way ("/", "/a/..").
    if (kind == Kind::Program)
        return program.string() + ": not a regular file";
    if (WritableByOthers(folderInfo))
        return WritableByOthersText(folder, folderInfo);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ProgramStartRefusal(const std::filesystem::path& program)
{
    return PathRefusal(program, Kind::Program);
}

std::optional<std::string> FolderUseRefusal(const std::filesystem::path& folder)
{
    return PathRefusal(folder, Kind::Folder);
}
