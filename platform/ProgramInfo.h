#pragma once
// The running program's own file and version.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// Full path of the running executable (/proc/self/exe); empty when it cannot be read. After the
// file was replaced (a package upgrade), the path of the file now installed in its place.
std::filesystem::path ProgramFilePath();

// The version compiled into the program, as its four parts (missing parts are 0).
std::array<std::uint16_t, 4> ProgramVersionParts();

// The same version as the build gave it, for example "2.0.0".
std::string ProgramVersionText();

// The installation folder assumed when the machine configuration names none.
std::filesystem::path DefaultInstallFolder();
