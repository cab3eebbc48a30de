#pragma once
// Waiting for a flock that another program may hold for as long as it likes: the wait has an end.
// The lock is tried without blocking, again after pauses that grow from a millisecond to a few
// dozen, until the limit has passed; a wait on a thread that blocks on nothing else.

#include <chrono>
#include <filesystem>
#include <system_error>

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd` (the file at `path`) within `limit`.
// Empty on success; std::errc::resource_unavailable_try_again when it was still held by another
// at the end of the limit; the system's error otherwise. A lock found held at the end of a limit
// above zero is remembered by its path for the whole process: until a try gets it, each later one tries once
// without waiting, so that a run of operations against a lock that another program keeps waits
// the limit once, not once for each of them.
std::error_code FlockWithin(int fd, int operation, std::chrono::milliseconds limit, const std::filesystem::path& path);
