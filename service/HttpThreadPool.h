#pragma once
// The HTTP library's thread pool, sized to what the program runs on it. Its threads only carry
// the library's own work and the continuations of requests (logging a status, reading a body,
// telling a waiting thread), a listener's handlers and an exchange of a sign-on code: nothing on
// them waits for another task of the pool (the callers wait on their own threads), so a few
// threads serve every request and listener the program has at once; the library's default of
// 40 threads would only take memory.
#include <cstddef>

inline constexpr std::size_t kHttpThreads = 4;

// Has OpenSSL register its clean-up at exit, then makes the pool with kHttpThreads threads; call
// before the library's first request or listener. False (and the pool keeps its size) when the
// pool had been made already.
bool SizeHttpThreadPool();
