// Programs started through platform/ProgramSpawn begin with a clean signal state: whatever the
// calling thread blocks and the process ignores stays with this program.
#include "platform/ProgramSpawn.h"

#include "tests/support/files/ReadText.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/wait/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Signals 32 and 33, as bits of /proc's signal sets (bit n - 1 for signal n).
constexpr unsigned long long kLibraryOwnSignals = (1ULL << 31) | (1ULL << 32);

// Blocks SIGUSR1 and SIGTERM in the calling thread and ignores SIGUSR2 in the process while it
// lives, as a thread of the program that waits for its own signals would.
class CallerSignalState {
public:
    CallerSignalState()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
        m_usr2 = std::signal(SIGUSR2, SIG_IGN);
    }
    ~CallerSignalState()
    {
        std::signal(SIGUSR2, m_usr2);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    CallerSignalState(const CallerSignalState&) = delete;
    CallerSignalState& operator=(const CallerSignalState&) = delete;

private:
    sigset_t m_mask{};
    void (*m_usr2)(int) = nullptr;
};

TEST(ProgramSpawn, AStartedProgramHasNoSignalBlockedOrIgnored)
{
    struct Case {
        const char* name;
        std::function<int(const std::vector<std::string>&)> start;
    };
    const Case cases[] = {
        {"SpawnProgram",
         [](const std::vector<std::string>& arguments) {
             pid_t child = 0;
             const int error = SpawnProgram("/bin/sh", arguments, {}, child);
             int status = 0;
             if (error == 0)
                 waitpid(child, &status, 0);
             return error;
         }},
        {"SpawnDetachedProgram",
         [](const std::vector<std::string>& arguments) { return SpawnDetachedProgram("/bin/sh", arguments, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::filesystem::path report = folder.path() / "signals";
        const std::filesystem::path done = folder.path() / "done";
        {
            const CallerSignalState blocking;
            ASSERT_EQ(0, c.start({"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status >'" + report.string() + "' && : >'"
                                            + done.string() + "'"}));
        }
        ASSERT_TRUE(kestrum::test::Eventually([&] { return std::filesystem::exists(done); }));
        unsigned long long blocked = ~0ULL;
        unsigned long long ignored = ~0ULL;
        ASSERT_EQ(2, std::sscanf(ReadText(report).c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored));
        EXPECT_EQ(0ULL, blocked) << std::hex << blocked;
        // The C library's spawn leaves its own two signals (32 and 33) ignored; nothing else is.
        EXPECT_EQ(0ULL, ignored & ~kLibraryOwnSignals) << std::hex << ignored;
    }
}

}  // namespace
