#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

std::vector<FolderEntry> ListFolder(int folderFd)
{
    std::vector<FolderEntry> entries;
    // The listing gets a descriptor of its own, so that the caller's stays as it was.
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return entries;
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return entries;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own; readdir is unsafe only on a shared DIR*
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        entries.push_back(FolderEntry{entry->d_name, entry->d_ino, entry->d_type});
    }
    ::closedir(folder);
    return entries;
}

bool IsRegularFile(int folderFd, const FolderEntry& entry)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type == DT_REG;
    struct stat st {};
    return ::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}
