#include "platform/UrlOpener.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include "platform/ProgramSpawn.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool IsWebAddress(std::string_view url)
{
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    return url.size() > schemeLength && std::none_of(url.begin(), url.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u <= 0x20 || u == 0x7F;
           });
}

bool OpenUrlInDesktop(std::string_view url)
{
    if (!IsWebAddress(url))
        return false;
    pid_t pid = 0;
    if (SpawnProgram("xdg-open", {std::string(url)}, SpawnOptions{.searchPath = true}, pid) != 0)
        return false;
    // The opener may outlive the caller's interest; reap it in the background. The thread holds
    // only the child's pid, so nothing it touches can go before it ends, and the process's end
    // takes it with the rest.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}
