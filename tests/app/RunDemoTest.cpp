// scripts/run-demo's local signing service, with a copy of the start-up probe as the program (a
// path of its own, so that only this test's instances count): the service keeps answering
// while a relaunched instance runs after the first has ended, and it goes once the last
// instance has ended, or at Ctrl+C. With its default port held by another program, the demo
// takes a free one, and the real program signs in through it.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/net/SocketAddress.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kestrum::test;

// The whole reply of the service on `port` to a GET of one control path (empty when none came).
std::string ControlReply(int port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    timeval timeout{kWaitLimit.count(), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto address = SocketAddress::Of("127.0.0.1", port);
    std::string reply;
    if (connect(fd, address->Get(), address->size) == 0) {
        const std::string request = "GET /control/" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (SendAll(fd, request) == request.size()) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

// True when the service on `port` answers its health check.
bool ServiceAnswers(int port)
{
    const std::string reply = ControlReply(port, "health");
    return reply.rfind("HTTP/1.1 200", 0) == 0 || reply.rfind("HTTP/1.0 200", 0) == 0;
}

// Processes running the program at `path`.
std::vector<pid_t> ProcessesOf(const fs::path& path)
{
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe == path)
            pids.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return pids;
}

// True while `pid` has a child running `command` (the script's pause between two looks).
bool HasChild(pid_t pid, const std::string& command)
{
    for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
        pid_t parent = 0;
        const char state = ProcessState(entry.path(), &parent);
        if (state == 0 || state == 'Z' || parent != pid)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == command)
            return true;
    }
    return false;
}

class RunDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path root = m_installation.Root();
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
        m_program = root / "program" / "KestrumManager";
        fs::create_directories(m_program.parent_path());
        fs::copy_file(KESTRUM_STARTUP_PROBE_EXE, m_program);
        m_log = root / "probe.log";
        m_release = root / "release";
        m_output = root / "run-demo.out";
        m_environment.Set("XDG_RUNTIME_DIR", (root / "runtime").string())
            .Set("QT_QPA_PLATFORM", "offscreen")
            .Set("BUILD_DIR", KESTRUM_BUILD_DIR)
            .Set("KESTRUM_DEMO", (root / "demo").string())
            .Set("KESTRUM_DEMO_PORT", "0")
            .Set("KESTRUM_PROGRAM", m_program.string())
            .Set("PROBE_LOG", m_log.string())
            .Set("PROBE_HOLD_UNTIL", m_release.string());
        for (const char* name : {"PROBE_RELAUNCH", "PROBE_HOLD_MS", "PROBE_LINGER_MS", "PROBE_MARKER",
                                 "KESTRUM_DEMO_DEFAULT_PORT", "QT_QPA_GENERIC_PLUGINS", "KESTRUM_DRIVER_USER"})
            m_environment.Set(name, std::nullopt);
    }
    void TearDown() override
    {
        std::ofstream(m_release) << "go\n";
        if (m_script > 0 && WaitForScript() == -1)
            Stop(m_script, /*processGroup=*/true);
    }

    // The script's exit status once it has ended, -1 while it runs (a child is reaped once: the
    // status is kept).
    int ScriptStatus()
    {
        if (m_status == -1 && m_script > 0)
            m_status = ExitStatusNow(m_script);
        return m_status;
    }
    // Its exit status; -1 when it still runs after the limit of every wait.
    int WaitForScript()
    {
        Eventually([&] { return ScriptStatus() != -1; });
        return m_status;
    }

    // Starts the script as a shell starts a job, and waits until it names its service's port.
    int StartScript()
    {
        m_script = Spawn(KESTRUM_SOURCE_DIR "/scripts/run-demo", {}, {m_output, /*ownProcessGroup=*/true});
        if (m_script <= 0)
            return 0;
        int port = 0;
        // The first run makes the demo installation (keys, a certificate, language files) first.
        Eventually([&] {
            static const std::regex address(R"(local signing service at http://127\.0\.0\.1:(\d+)/)");
            std::smatch match;
            for (const std::string& line : Lines(m_output))
                if (std::regex_search(line, match, address))
                    port = std::stoi(match[1]);
            return port != 0 || ScriptStatus() != -1;
        });
        return port;
    }
    std::string Output() const
    {
        std::string all;
        for (const std::string& line : Lines(m_output))
            all += line + "\n";
        return all;
    }
    std::vector<pid_t> InstancePids() const
    {
        std::vector<pid_t> pids;
        for (const std::string& line : Matching(m_log, "main "))
            pids.push_back(std::stoi(line.substr(5)));
        return pids;
    }

    TestInstallation m_installation;
    ScopedEnvironment m_environment;
    fs::path m_program, m_log, m_release, m_output;
    pid_t m_script = -1;
    int m_status = -1;
};

TEST_F(RunDemoTest, TheServiceOutlivesARelaunchAndGoesWithTheLastInstance)
{
    m_environment.Set("PROBE_RELAUNCH", "1");
    const int port = StartScript();
    ASSERT_NE(port, 0) << Output();
    // The relaunched instance takes over only once the first has ended.
    ASSERT_TRUE(Eventually([&] { return InstancePids().size() == 2; })) << Output();
    const pid_t first = InstancePids()[0];
    ASSERT_TRUE(Eventually([&] { return !ProcessRuns(first); }));
    // The script has seen its program end; it now waits, for the relaunched instance.
    ASSERT_TRUE(Eventually([&] { return HasChild(m_script, "sleep") || ScriptStatus() != -1; }));
    ASSERT_TRUE(ProcessRuns(m_script)) << "the script ended with its first instance\n" << Output();
    EXPECT_TRUE(ServiceAnswers(port));

    std::ofstream(m_release) << "go\n";
    EXPECT_EQ(WaitForScript(), 0) << Output();
    EXPECT_FALSE(ServiceAnswers(port));
    EXPECT_FALSE(ProcessRuns(InstancePids()[1]));
}

TEST_F(RunDemoTest, CtrlCWhileARelaunchedInstanceRunsStopsTheService)
{
    m_environment.Set("PROBE_RELAUNCH", "1");
    const int port = StartScript();
    ASSERT_NE(port, 0) << Output();
    ASSERT_TRUE(Eventually([&] { return InstancePids().size() == 2; })) << Output();
    ASSERT_TRUE(Eventually([&] { return HasChild(m_script, "sleep") || ScriptStatus() != -1; }));
    ASSERT_TRUE(ServiceAnswers(port));

    kill(-m_script, SIGINT);  // what Ctrl+C in the terminal sends to the job
    EXPECT_EQ(WaitForScript(), 130) << Output();
    EXPECT_FALSE(ServiceAnswers(port));
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(InstancePids()[1]); }));
}

TEST_F(RunDemoTest, WithTheDefaultPortHeldTheDemoTakesAnotherAndTheProgramSignsInThere)
{
    const HeldPort held;
    ASSERT_TRUE(held.Held());
    m_environment.Set("KESTRUM_DEMO_DEFAULT_PORT", std::to_string(held.Port())).Set("KESTRUM_DEMO_PORT", std::nullopt);
    // The real program this time, at a path of its own; the window driver signs in as a user would.
    fs::remove(m_program);
    std::error_code linked;
    fs::create_hard_link(KESTRUM_MANAGER_EXE, m_program, linked);
    if (linked)
        fs::copy_file(KESTRUM_MANAGER_EXE, m_program);
    const fs::path driverLog = m_installation.Root() / "driver.log";
    m_environment.Set("QT_PLUGIN_PATH", KESTRUM_WINDOW_DRIVER_PLUGINS)
        .Set("QT_QPA_GENERIC_PLUGINS", "kestrumwindowdriver")
        .Set("KESTRUM_DRIVER_LOG", driverLog.string())
        .Set("KESTRUM_DRIVER_USER", "an.nguyen")
        .Set("KESTRUM_DRIVER_PASSWORD", "Demo@2024pw");

    const int port = StartScript();
    ASSERT_NE(port, 0) << Output();
    EXPECT_NE(port, held.Port());
    // Explained once, by the script, without the service's own bind error before it.
    const std::string taken = "port " + std::to_string(held.Port()) + " is taken";
    const auto explained = Output().find(taken);
    EXPECT_NE(explained, std::string::npos) << Output();
    EXPECT_EQ(Output().find(taken, explained + 1), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Address already in use"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("cannot listen"), std::string::npos) << Output();

    EXPECT_TRUE(Eventually([&] { return !Matching(driverLog, "shown dialog_130").empty(); })) << Output();
    // The control lines, printed before the program started, name the port the service took.
    EXPECT_NE(Output().find("  port=" + std::to_string(port) + "\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("curl -s http://127.0.0.1:$port/control/otps"), std::string::npos) << Output();
    // The settings named the service's address: the sign-in reached it, and the credentials were listed.
    EXPECT_TRUE(Eventually([&] {
        return ControlReply(port, "requests").find(R"("path":"/rssp/v1/credentials/list")") != std::string::npos;
    })) << Output();

    for (const pid_t pid : ProcessesOf(fs::canonical(m_program)))
        kill(pid, SIGTERM);
    EXPECT_NE(WaitForScript(), -1) << Output();
    EXPECT_FALSE(ServiceAnswers(port));
}

}  // namespace
