#include "platform/UrlOpener.h"

#include <algorithm>
#include <cctype>
#include <string>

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
    // The opener may run as long as the browser it starts, so it is not left as a child to wait for.
    return SpawnDetachedProgram("xdg-open", {std::string(url)}, SpawnOptions{.searchPath = true}) == 0;
}
