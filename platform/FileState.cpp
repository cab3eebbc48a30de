#include "platform/FileState.h"

#include <sys/stat.h>

namespace {

// The coarsest modification-time granularity of the file systems in use (FAT keeps 2 s).
constexpr std::time_t kTimestampGranularitySeconds = 2;

}  // namespace

bool FileState::SameVersion(const FileState& other) const
{
    return device == other.device && inode == other.inode && size == other.size
           && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<FileState> ReadFileState(const std::filesystem::path& path)
{
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    // A link is not the file: it is read as no file at all, as its reader (which does not follow
    // one) will.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modified = st.st_mtim;
    // A later write at t > now gets a time above t minus one granule, so above this one.
    state.settled = st.st_mtim.tv_sec + kTimestampGranularitySeconds < now.tv_sec;
    return state;
}
