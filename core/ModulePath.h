#pragma once
// The program's own file, folder and version.
#include <cstdint>
#include <filesystem>
#include <string>

// Full path of the program file.
std::filesystem::path GetModuleFilePath();

// The program's folder, without a trailing separator.
std::filesystem::path GetModuleDirectory();

// The folder part of a program path: everything before its last '/', or the whole path when it
// has none.
std::filesystem::path DirectoryOfModulePath(const std::filesystem::path& modulePath);

// File version text of a file. Executables on Linux carry no version resource: the running
// program's own file has the version compiled into it; every other file gives "".
std::u16string GetFileVersionString(const std::filesystem::path& path);

// Text of a file version from its high and low 32-bit halves: four numbers when the low half
// is set, two when only the high half is, "" when both are 0.
std::u16string FormatFileVersion(std::uint32_t ms, std::uint32_t ls);
