#pragma once
// The programs the tray program starts (the sign-on browser, the updater) are started only from
// places nobody else can change: the file, every folder from it up to the root and every link on
// the way must belong to root or to this user, and the file and the folders must be writable by
// nobody else. A sticky folder (as /tmp) may be writable by others on the way, since only the
// owner of an entry can replace it there; the folder that names the program may not. Otherwise
// another local user could put a program of their own in its place, or rename a folder above
// it, and have it run as this user.
#include <filesystem>
#include <optional>
#include <string>

// Why `program` (an absolute path) must not be started; nothing when it may. The path is checked
// as given and where every link on it leads.
std::optional<std::string> ProgramStartRefusal(const std::filesystem::path& program);

// Why the folder `folder` (an absolute path) must not hold this user's files; nothing when it may.
// The same walk: the folder and every folder and link on the way belong to root or this user,
// and the folder is writable by nobody else (a sticky folder may be on the way, also just above
// it, since only root or this user can then replace it).
std::optional<std::string> FolderUseRefusal(const std::filesystem::path& folder);
