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
    if (!logs.Valid())
        return;
    std::vector<std::string> names;
    {
        // The listing gets a descriptor of its own: closedir closes it.
        const int listed = ::fcntl(logs.Get(), F_DUPFD_CLOEXEC, 0);
        DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (folder == nullptr) {
            if (listed >= 0)
                ::close(listed);
            return;
        }
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own; readdir is safe on distinct streams
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.empty() || name.front() == '.' || !Match(name, "*.log"))
                continue;
            struct stat st {};
            if (::fstatat(logs.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                names.push_back(name);
        }
        ::closedir(folder);
    }
    if (names.size() <= keep)
        return;
    std::sort(names.begin(), names.end());
    // Removing a name removes that entry, never what a link there leads to.
    for (std::size_t i = 0; i < names.size() - keep; ++i)
        ::unlinkat(logs.Get(), names[i].c_str(), 0);
}
