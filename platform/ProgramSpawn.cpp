#include "platform/ProgramSpawn.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// A posix_spawn file-action list for as long as the object lives.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options,
                 pid_t& child)
{
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnActions actions;
    if (options.standardInput >= 0)
        posix_spawn_file_actions_adddup2(actions.Get(), options.standardInput, STDIN_FILENO);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(actions.Get(), options.workingFolder.c_str());
    const auto spawn = options.searchPath ? ::posix_spawnp : ::posix_spawn;
    return spawn(&child, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
}
