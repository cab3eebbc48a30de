#include "platform/ProgramInfo.h"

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
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : path;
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
