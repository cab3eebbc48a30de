#pragma once
// Whole-file writes that readers never see half done: the bytes go to a temporary file in the
// same folder, are flushed, and the temporary file is renamed over the target.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

// An empty error code when `path` now holds exactly `bytes` with permissions `mode`; on failure
// the old file (if any) is untouched and the temporary file is gone.
std::error_code WriteFileAtomically(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes, mode_t mode);
