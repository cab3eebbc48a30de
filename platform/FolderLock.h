#pragma once
// A folder opened, and held with flock for as long as the object lives when that worked. Whoever
// can read a folder can hold its flock, so its users wait for it only within a limit.

#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <system_error>

class FolderLock {
public:
    // Waits for the flock `operation` (LOCK_SH or LOCK_EX) up to `limit` (zero: takes it only when
    // nobody holds it now), as FlockWithin does.
    FolderLock(const std::filesystem::path& folder, int operation, std::chrono::milliseconds limit);

    bool Held() const { return !m_error; }
    bool Opened() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    // Why it is not held: the folder's opening or the lock's (resource_unavailable_try_again when
    // another held it past the limit).
    std::error_code Error() const { return m_error; }

private:
    UniqueFd m_fd;
    std::error_code m_error;
};
