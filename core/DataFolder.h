#pragma once
#include <filesystem>

// The data folder (settings file, Logs/, Notices/): "PathData" of the machine configuration,
// read at first use and kept for the process; the per-user data folder when the configuration
// names none (then read again at the next use, as an absent value is). A PathData folder is used
// only when it, and every folder on the way, belongs to root or this user and nobody else can
// write it (platform/ProgramStartCheck.h); otherwise the per-user folder is, for the process,
// and the log says why.
std::filesystem::path ResolveDataFolder();

// The data folder ResolveDataFolder would give, read afresh, without making the user's own folder
// when it is missing and without a log line: for a look at what the program keeps there.
std::filesystem::path FindDataFolder();

// The installation folder (lang/ with the language files): "Path" of the machine
// configuration, read at every use; the default installation folder when it names none.
std::filesystem::path ResolveInstallFolder();

// Forgets the cached data folder, so that a test can point the program at another installation.
void ResetDataFolderCacheForTesting();
