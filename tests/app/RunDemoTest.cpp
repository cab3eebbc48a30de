// scripts/run-demo's local signing service, with a copy of the start-up probe as the program (a
// path of its own, so that only this test's instances count): the service keeps answering
// while a relaunched instance runs after the first has ended, and it goes once the last
// instance has ended, or at Ctrl+C. With its default port held by another program, the demo
// takes a free one, and the real program signs in through it.
#include "app/gallery/installation/TestInstallation.h"
#include "tests/app/ChildProcesses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /control/" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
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

// A loopback port that another program holds: listening, on a port the system chose.
class HeldPort {
public:
    HeldPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 4) == 0
            && getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~HeldPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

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

// The state letter of a process from /proc (Z for one that ended and was not reaped), or 0 when
// there is none.
char ProcessState(const fs::path& procEntry, pid_t* parent = nullptr)
{
    std::ifstream stat(procEntry / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (parent != nullptr)
        *parent = ppid;
    return state;
}

// Running: ended processes whose parent has not reaped them yet count as gone.
bool ProcessRuns(pid_t pid)
{
    const char state = ProcessState(fs::path("/proc") / std::to_string(pid));
    return state != 0 && state != 'Z';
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
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("BUILD_DIR", KESTRUM_BUILD_DIR, 1);
        setenv("KESTRUM_DEMO", (root / "demo").c_str(), 1);
        setenv("KESTRUM_DEMO_PORT", "0", 1);
        setenv("KESTRUM_PROGRAM", m_program.c_str(), 1);
        setenv("PROBE_LOG", m_log.c_str(), 1);
        setenv("PROBE_HOLD_UNTIL", m_release.c_str(), 1);
        for (const char* name : {"PROBE_RELAUNCH", "PROBE_HOLD_MS", "PROBE_LINGER_MS", "PROBE_MARKER",
                                 "KESTRUM_DEMO_DEFAULT_PORT", "QT_QPA_GENERIC_PLUGINS", "KESTRUM_DRIVER_USER"})
            unsetenv(name);
    }
    void TearDown() override
    {
        std::ofstream(m_release) << "go\n";
        if (m_script > 0 && WaitFor(m_script, 30s) == -1) {
            kill(-m_script, SIGKILL);
            WaitFor(m_script, 5s);
        }
    }

    // Starts the script as a shell starts a job, and waits until it names its service's port.
    int StartScript()
    {
        m_script = Spawn(KESTRUM_SOURCE_DIR "/scripts/run-demo", {}, {m_output, /*ownProcessGroup=*/true});
        if (m_script <= 0)
            return 0;
        int port = 0;
        // Generous: the first run makes the demo installation (keys, a certificate, language files).
        Eventually(
            [&] {
                static const std::regex address(R"(local signing service at http://127\.0\.0\.1:(\d+)/)");
                std::smatch match;
                for (const std::string& line : Lines(m_output))
                    if (std::regex_search(line, match, address))
                        port = std::stoi(match[1]);
                return port != 0 || WaitFor(m_script, 0ms) != -1;
            },
            120s);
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
    fs::path m_program, m_log, m_release, m_output;
    pid_t m_script = -1;
};

TEST_F(RunDemoTest, TheServiceOutlivesARelaunchAndGoesWithTheLastInstance)
{
    setenv("PROBE_RELAUNCH", "1", 1);
    const int port = StartScript();
    ASSERT_NE(port, 0) << Output();
    // The relaunched instance takes over only once the first has ended.
    ASSERT_TRUE(Eventually([&] { return InstancePids().size() == 2; }, 60s)) << Output();
    const pid_t first = InstancePids()[0];
    ASSERT_TRUE(Eventually([&] { return !ProcessRuns(first); }, 30s));
    // The script has seen its program end; it now waits, for the relaunched instance.
    ASSERT_TRUE(Eventually([&] { return HasChild(m_script, "sleep") || WaitFor(m_script, 0ms) != -1; }, 30s));
    ASSERT_TRUE(ProcessRuns(m_script)) << "the script ended with its first instance\n" << Output();
    EXPECT_TRUE(ServiceAnswers(port));

    std::ofstream(m_release) << "go\n";
    EXPECT_EQ(WaitFor(m_script, 60s), 0) << Output();
    m_script = -1;
    EXPECT_FALSE(ServiceAnswers(port));
    EXPECT_FALSE(ProcessRuns(InstancePids()[1]));
}

TEST_F(RunDemoTest, CtrlCWhileARelaunchedInstanceRunsStopsTheService)
{
    setenv("PROBE_RELAUNCH", "1", 1);
    const int port = StartScript();
    ASSERT_NE(port, 0) << Output();
    ASSERT_TRUE(Eventually([&] { return InstancePids().size() == 2; }, 60s)) << Output();
    ASSERT_TRUE(Eventually([&] { return HasChild(m_script, "sleep") || WaitFor(m_script, 0ms) != -1; }, 30s));
    ASSERT_TRUE(ServiceAnswers(port));

    kill(-m_script, SIGINT);  // what Ctrl+C in the terminal sends to the job
    EXPECT_EQ(WaitFor(m_script, 60s), 130) << Output();
    m_script = -1;
    EXPECT_FALSE(ServiceAnswers(port));
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(InstancePids()[1]); }, 30s));
}

TEST_F(RunDemoTest, WithTheDefaultPortHeldTheDemoTakesAnotherAndTheProgramSignsInThere)
{
    const HeldPort held;
    ASSERT_NE(held.Port(), 0);
    setenv("KESTRUM_DEMO_DEFAULT_PORT", std::to_string(held.Port()).c_str(), 1);
    unsetenv("KESTRUM_DEMO_PORT");
    // The real program this time, at a path of its own; the window driver signs in as a user would.
    fs::remove(m_program);
    std::error_code linked;
    fs::create_hard_link(KESTRUM_MANAGER_EXE, m_program, linked);
    if (linked)
        fs::copy_file(KESTRUM_MANAGER_EXE, m_program);
    const fs::path driverLog = m_installation.Root() / "driver.log";
    setenv("QT_PLUGIN_PATH", KESTRUM_WINDOW_DRIVER_PLUGINS, 1);
    setenv("QT_QPA_GENERIC_PLUGINS", "kestrumwindowdriver", 1);
    setenv("KESTRUM_DRIVER_LOG", driverLog.c_str(), 1);
    setenv("KESTRUM_DRIVER_USER", "an.nguyen", 1);
    setenv("KESTRUM_DRIVER_PASSWORD", "Demo@2024pw", 1);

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

    EXPECT_TRUE(Eventually([&] { return !Matching(driverLog, "shown dialog_130").empty(); }, 120s)) << Output();
    // The control lines, printed before the program started, name the port the service took.
    EXPECT_NE(Output().find("  port=" + std::to_string(port) + "\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("curl -s http://127.0.0.1:$port/control/otps"), std::string::npos) << Output();
    // The settings named the service's address: the sign-in reached it, and the credentials were listed.
    EXPECT_TRUE(Eventually(
        [&] {
            return ControlReply(port, "requests").find(R"("path":"/rssp/v1/credentials/list")") != std::string::npos;
        },
        120s))
        << Output();

    for (const pid_t pid : ProcessesOf(fs::canonical(m_program)))
        kill(pid, SIGTERM);
    EXPECT_NE(WaitFor(m_script, 60s), -1) << Output();
    m_script = -1;
    EXPECT_FALSE(ServiceAnswers(port));
}

}  // namespace
