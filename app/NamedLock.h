#pragma once
// The stand-in of a named mutex: a lock file in the user's runtime folder held with flock.
// The file is opened close-on-exec, so a started program never inherits it, and the lock goes
// when the process ends, as an abandoned mutex does.
#include <filesystem>
#include <optional>
#include <string>

// $XDG_RUNTIME_DIR when it is a folder, else a 0700 folder of this user under the temporary
// folder (refused when it exists with another owner or wider rights).
std::optional<std::filesystem::path> LockFolder();

class NamedLock {
public:
    // Opens (creating it with mode 0600) the lock file of `name`; IsOpen() tells whether it worked.
    explicit NamedLock(const std::string& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Takes the lock if nobody holds it; false when another open of the file holds it.
    bool TryLock();
    // Waits without a time limit until the lock is ours.
    bool Lock();
    void Unlock();
    // Keeps the file open, and so the lock held, until the process ends.
    void HoldUntilExit();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};
