#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The system's display name from an os-release text: PRETTY_NAME, else NAME and VERSION_ID,
// else empty. Values may be quoted with " or ' and use backslash escapes.
std::string OsNameFromOsRelease(std::string_view osReleaseText);

// The display name of the running system: /etc/os-release, then /usr/lib/os-release;
// "Linux" when neither names it.
std::string GetOsDisplayName();
std::string GetOsDisplayName(const std::filesystem::path& osReleaseFile);
