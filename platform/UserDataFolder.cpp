#include "platform/UserDataFolder.h"

#include "platform/FolderModes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

std::filesystem::path HomeFolder()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path UserDataFolderPath()
{
    std::filesystem::path base;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the program never changes its environment
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
        base = xdg;
    else
        base = HomeFolder() / ".local" / "share";
    return base / "KestrumManager";
}

std::filesystem::path UserDataFolder()
{
    auto folder = UserDataFolderPath();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        MakeFolder(folder, 0700);  // the folders above it it makes are the user's alone too
    return folder;
}
