#pragma once
// Whole-file writes that readers never see half done: the bytes go to a temporary file in the
// same folder, are flushed, and the temporary file is renamed over the target. The temporary
// file is named "." + the target's name + "." + six random characters. A writer holds a shared
// flock on the folder from the temporary file's creation to its rename, so that a clean-up
// holding the folder exclusively knows every temporary file it finds to be a dead writer's. A
// writer that does not get that lock within a second (another program may hold it) writes
// without it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

// An empty error code when `path` now holds exactly `bytes` with permissions `mode`; on failure
// the old file (if any) is untouched and the temporary file is gone.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                    mode_t mode);

// Removes the temporary files that writes into `folder` left behind when their process died
// before the rename: those of the file named `targetName`, or of any file when it is empty.
// While a write into the folder is running it does nothing: the next clean-up will.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view targetName = {});
