#include "platform/ProgramInfo.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>
#include <system_error>

#ifndef KESTRUM_VERSION
#error "KESTRUM_VERSION must be defined by the build"
#endif
#ifndef KESTRUM_DEFAULT_INSTALL_DIR
#error "KESTRUM_DEFAULT_INSTALL_DIR must be defined by the build"
#endif

std::filesystem::path ProgramFilePath()
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // Once a package upgrade has put a new file in the running one's place, the kernel names the
    // running file "<path> (deleted)": the program's installed path is the one without the mark.
    // A file that really has such a name is the running one itself.
    constexpr std::string_view kDeletedMark = " (deleted)";
    const std::string& text = path.native();
    if (!text.ends_with(kDeletedMark))
        return path;
    struct stat running {};
    struct stat named {};
    if (::stat("/proc/self/exe", &running) != 0
        || (::stat(text.c_str(), &named) == 0 && named.st_dev == running.st_dev && named.st_ino == running.st_ino))
        return path;
    return text.substr(0, text.size() - kDeletedMark.size());
}

std::array<std::uint16_t, 4> ProgramVersionParts()
{
    std::array<std::uint16_t, 4> parts{};
    std::string_view text = KESTRUM_VERSION;
    for (auto& part : parts) {
        if (text.empty())
            break;
        const auto dot = text.find('.');
        const auto piece = text.substr(0, dot);
        std::from_chars(piece.data(), piece.data() + piece.size(), part);
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return parts;
}

std::string ProgramVersionText()
{
    return KESTRUM_VERSION;
}

std::filesystem::path DefaultInstallFolder()
{
    return KESTRUM_DEFAULT_INSTALL_DIR;
}
