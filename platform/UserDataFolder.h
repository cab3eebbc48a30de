#pragma once
#include <filesystem>

// The per-user data folder used when the machine configuration names none:
// $XDG_DATA_HOME/KestrumManager (or ~/.local/share/KestrumManager), created with mode 0700
// when missing, as are the folders above it that are missing, whatever the umask. Returns the path even when it could not be created; opening files in it then
// fails where they are opened, and that is reported there.
std::filesystem::path UserDataFolder();

// The same folder's path, whether it is there or not; nothing is made.
std::filesystem::path UserDataFolderPath();
