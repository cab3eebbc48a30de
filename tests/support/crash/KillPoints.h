#pragma once
// Kills an action at each of its system calls in turn, to see what a process killed in the
// middle of it leaves behind.
#include <functional>

// Runs `action` in a child process once for each system call it makes that can change files
// (opening, writing, renaming, removing, syncing, closing, locking), killing the child with
// SIGKILL as it enters the n-th such call (n = 1, 2, ...). Before each run `prepare()` restores the
// starting state; after each kill `check(n)` looks at what was left. Ends when the action runs
// to its end without being killed, and returns how many kill points there were; -1 when this
// system does not let a process trace its child.
int KillAtEachSystemCall(const std::function<void()>& prepare, const std::function<void()>& action,
                         const std::function<void(int n)>& check);
