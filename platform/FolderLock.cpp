/*
 * Opens the folder, then waits for its flock within the limit; a failed open stores the open's
 * errno instead, so Held is false.
 */
#include "platform/FolderLock.h"

#include "platform/FlockWithin.h"

#include <fcntl.h>

#include <cerrno>

FolderLock::FolderLock(const std::filesystem::path& folder, int operation, std::chrono::milliseconds limit)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    m_error = m_fd.Valid() ? FlockWithin(m_fd.Get(), operation, limit, folder)
                           : std::error_code(errno, std::generic_category());
}
