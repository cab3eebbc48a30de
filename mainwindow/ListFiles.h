#pragma once
// Listing and pruning of the data folder's notice and log folders.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

// Full paths of the entries of `folder` that match the wildcard `pattern` ("*" and "?",
// letter case ignored as the original file system did), that are not folders and whose name
// does not begin with "."; no recursion. Sorted by name: the order in which the daily log
// names put the oldest first. Empty when the folder does not exist or nothing matches.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, std::string_view pattern);

// True when `name` matches the wildcard `pattern`, ASCII letters compared without case.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Deletes every "*.tmp" file of the notice folder unread (failures ignored): notices that
// arrived while the program was not running are never shown.
void PurgeNoticeFiles(const std::filesystem::path& noticeFolder);

// Keeps the last `keep` "*.log" files of the data folder's Logs folder in name order and deletes
// the others (failures ignored): the folder the logger writes into (OpenLogsFolder, as the
// logger takes it), nothing when the lines go to the data folder itself. In a Logs that others
// can write (another user's or root's, or one with a group or world write bit) only the user's
// own log files count: regular files of the user's with one name, named as the logger names them.
void PruneLogFiles(const std::filesystem::path& dataFolder, std::size_t keep = 20);
