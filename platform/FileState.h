#pragma once
// What tells one version of a file from another without reading it: device and inode (a
// rename puts a new one in place), size and modification time.
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>

struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec modified{};
    // True when the file was last modified long enough before this state was read that any
    // later change must show a later modification time, whatever the file system's timestamp
    // granularity. A state read just after a write can be equal to that of a second write in
    // the same tick; only the content tells those apart. Not part of the comparison.
    bool settled = false;

    bool SameVersion(const FileState& other) const;
};

// The file's state now; std::nullopt when it cannot be read (no such file, no access) or is no
// regular file (a link included).
std::optional<FileState> ReadFileState(const std::filesystem::path& path);
