#pragma once
// A certificate store's lock file, ".lock" in the store's folder, is the store's own: a regular
// file of the folder's owner (or of this program's user) with one name and no mode beyond 0600,
// so that nobody else can open it and hold its flock against the store's writers. It is opened
// without following a link and without blocking; whatever else stands there (a link, a pipe,
// another user's file, a file with a wider mode or a second name) is replaced by a new file of the
// program's: a new inode, on which a descriptor opened on the old one holds nothing. Nothing there
// is ever re-moded in place.
//
// Replacements are made one at a time, under the folder's exclusive flock, and only of what is
// not the store's own lock file at that moment: a lock file that another process of the program
// has put in place, and may hold, stays.

#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <system_error>

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on the lock file of the store kept in `folder`
// within `limit`, as FlockWithin does; `lock` is the lock file as opened before, or, when it holds
// none, opened (or made, or put in place) now. The lock counts only while ".lock" still names the
// file it was taken on (something else may have been put there since the file was opened): it is
// otherwise given up and taken on the file named now, which `lock` then holds. Ends with
// std::errc::resource_unavailable_try_again when the lock, or the folder's for a replacement, is
// held past the limit, or ".lock" keeps changing; with the system's error when the folder does not
// let a lock file be opened or put in place.
std::error_code LockStoreLockFile(UniqueFd& lock, const std::filesystem::path& folder, int operation,
                                  std::chrono::milliseconds limit);
