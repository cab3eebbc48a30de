#pragma once
// Starting another program: by its path (or a desktop tool by its name on PATH) with an argument
// vector, never through a shell. The program inherits no descriptor of this process but its
// standard input and outputs: the service's connections and the sign-on listener are not
// closed on exec, and nothing of them may go with it. It starts with no signal blocked and every
// signal at its default action, whatever the calling thread blocks or the process ignores.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Every member has an initializer of its own: a designated initializer may leave any out.
struct SpawnOptions {
    bool searchPath = false;                // find a bare name on PATH
    int standardInput = -1;                 // a descriptor that becomes the program's standard input
    std::filesystem::path workingFolder{};  // empty: this process's
};

// Starts `program` with `arguments` after its own name. Returns 0 and sets `child`, or the error
// number of the failed start.
int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options,
                 pid_t& child);

// Starts `program` as SpawnProgram does, but not as this process's child: a short-lived child
// starts it and ends at once, so nothing here has to wait for it and the system reaps it once it
// ends. For a program that may run as long as it likes, such as the desktop's opener, which can
// stay with the browser it started. Returns 0, or the error number of the failed start.
int SpawnDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const SpawnOptions& options);
