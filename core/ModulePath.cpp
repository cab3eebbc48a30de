/*
 * Locates the running program's file and folder through ProgramFilePath, and gives version text
 * only for that same file, built from the version parts compiled into the program.
 */
#include "core/ModulePath.h"

#include "core/TextConversion.h"
#include "platform/ProgramInfo.h"

#include <cstdio>

std::filesystem::path GetModuleFilePath()
{
    return ProgramFilePath();
}

std::filesystem::path DirectoryOfModulePath(const std::filesystem::path& modulePath)
{
    const std::string& text = modulePath.native();
    // Only '/' counts as a separator, so a bare file name comes back whole rather than as an empty
    // folder.
    const auto slash = text.find_last_of('/');
    if (slash == std::string::npos)
        return modulePath;
    return std::filesystem::path(text.substr(0, slash));
}

std::filesystem::path GetModuleDirectory()
{
    return DirectoryOfModulePath(GetModuleFilePath());
}

std::u16string FormatFileVersion(std::uint32_t ms, std::uint32_t ls)
{
    char buffer[64];
    if (ls != 0)
        std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    else if (ms != 0)
        std::snprintf(buffer, sizeof buffer, "%u.%u", ms >> 16, ms & 0xFFFF);
    else
        return {};
    return Utf8ToWide(buffer);
}

std::u16string GetFileVersionString(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto self = ProgramFilePath();
    // A failed comparison (a missing file, say) sets ec and also gives "".
    if (self.empty() || !std::filesystem::equivalent(path, self, ec) || ec)
        return {};
    const auto v = ProgramVersionParts();
    return FormatFileVersion((std::uint32_t(v[0]) << 16) | v[1], (std::uint32_t(v[2]) << 16) | v[3]);
}
