// The update check's version text: the downloaded file's text against the program's version,
// and the comparison of two version texts both ways.
#include "core/VersionCompare.h"
#include "mainwindow/UpdateCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IsUpdateOffered("2.0.0", text);
    IsUpdateOffered(text, "2.0.1");

    // Two versions, split at the first line break.
    const std::size_t cut = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, cut);
    const std::string_view second =
        cut == std::string::npos ? std::string_view{} : std::string_view(text).substr(cut + 1);
    const int forward = CompareVersionStrings(first, second);
    const int backward = CompareVersionStrings(second, first);
    if (forward >= -1 && forward <= 1 && backward >= -1 && backward <= 1 && forward != -backward)
        std::abort();  // newer one way, so older the other
    return 0;
}
