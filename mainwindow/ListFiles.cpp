#include "mainwindow/ListFiles.h"

#include <algorithm>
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

void PruneLogFiles(const fs::path& logFolder, std::size_t keep)
{
    const std::vector<fs::path> logs = ListFiles(logFolder, "*.log");
    if (logs.size() <= keep)
        return;
    for (std::size_t i = 0; i < logs.size() - keep; ++i) {
        std::error_code ignored;
        fs::remove(logs[i], ignored);
    }
}
