#pragma once
// Folders the program makes get their modes from the program, never from the umask: the user's
// own folders 0700, the machine's store 0755 (the provider, in every user's programs, reads it).
// A folder that is there already is used as it is; one that grants more than the program would
// is reported, so that the caller can log it.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

struct MadeFolder {
    std::error_code error;             // the folder is not there and could not be made
    std::optional<mode_t> looserMode;  // the permissions of a folder that was there, when they grant more
};

// Makes `folder`, and every folder above it that is missing, with exactly `mode`. A folder that
// another user put in place of one just made counts as one that was there: its mode stays.
MadeFolder MakeFolder(const std::filesystem::path& folder, mode_t mode);

// The permissions of the folder `folder` when they grant more than `mode`; nothing otherwise
// (or when it cannot be looked at).
std::optional<mode_t> LooserMode(const std::filesystem::path& folder, mode_t mode);
