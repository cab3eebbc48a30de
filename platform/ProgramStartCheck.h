#pragma once
// The programs the tray program starts (the sign-on browser, the updater) are started only from
// places nobody else can change: the file, and the folder it is in, must belong to root or to
// this user and be writable by nobody else. Otherwise another local user could put a program of
// their own in its place and have it run as this user.
#include <filesystem>
#include <optional>
#include <string>

// Why `program` (an absolute path) must not be started; nothing when it may. A program reached
// through symbolic links is checked where they lead, and in the folder that names it.
std::optional<std::string> ProgramStartRefusal(const std::filesystem::path& program);
