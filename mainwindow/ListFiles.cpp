#include "mainwindow/ListFiles.h"

#include "core/WriteLog.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Match(std::string_view name, std::string_view pattern)
{
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    return Match(name, pattern);
}

std::vector<fs::path> ListFiles(const fs::path& folder, std::string_view pattern)
{
    std::vector<fs::path> result;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return result;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        std::error_code statError;
        if (entry.is_directory(statError))
            continue;
        if (Match(name, pattern))
            result.push_back(entry.path());
    }
    std::sort(result.begin(), result.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return result;
}

void PurgeNoticeFiles(const fs::path& noticeFolder)
{
    for (const fs::path& file : ListFiles(noticeFolder, "*.tmp")) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

void PruneLogFiles(const fs::path& dataFolder, std::size_t keep)
{
    // The folder the logger writes into, by its check, opened once: what is listed is what is
    // pruned, by names inside it, whatever is done to the path meanwhile.
    const UniqueFd logs = OpenLogsFolder(dataFolder);
    struct stat folder {};
    if (!logs.Valid() || ::fstat(logs.Get(), &folder) != 0)
        return;
    // In a folder that others can write, a name says nothing of whose file it is: names planted
    // there would count as the newest and have the user's own logs removed. Only the user's own
    // log files count there, each a regular file with one name (a second name, another user's
    // hard link to one of them, could be planted as well).
    const uid_t user = ::geteuid();
    const bool shared = folder.st_uid != user || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const auto counted = [&](const std::string& name, const struct stat& st) {
        if (shared)
            return S_ISREG(st.st_mode) && st.st_uid == user && st.st_nlink == 1 && IsLogFileName(name);
        return !S_ISDIR(st.st_mode);
    };
    std::vector<std::string> names;
    {
        // The listing gets a descriptor of its own: closedir closes it.
        const int listed = ::fcntl(logs.Get(), F_DUPFD_CLOEXEC, 0);
        DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (listing == nullptr) {
            if (listed >= 0)
                ::close(listed);
            return;
        }
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own; readdir is safe on distinct streams
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.empty() || name.front() == '.' || !Match(name, "*.log"))
                continue;
            struct stat st {};
            if (::fstatat(logs.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && counted(name, st))
                names.push_back(name);
        }
        ::closedir(listing);
    }
    if (names.size() <= keep)
        return;
    std::sort(names.begin(), names.end());
    // Removing a name removes that entry, never what a link there leads to.
    for (std::size_t i = 0; i < names.size() - keep; ++i)
        ::unlinkat(logs.Get(), names[i].c_str(), 0);
}
