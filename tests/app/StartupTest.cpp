// Start-up with the built programs: single instance, the wait after a relaunch, the hand-off
// from a parent to its relaunched child, lock files not inherited, a path with spaces.
#include "app/KestrumManagerApp.h"
#include "app/NamedLock.h"
#include "app/gallery/installation/TestInstallation.h"
#include "app/gallery/pki/TestPki.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "platform/FolderCertificateStore.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/process/ChildProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kestrum::test;

// Each test gets a runtime folder of its own for the start-up lock files and a log that the probe
// program appends one line per event to.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_runtime = m_installation.Root() / "runtime";
        fs::create_directories(m_runtime);
        // Owner-only access, mode 0700, is the mode the XDG base directory rules require of a
        // runtime folder.
        fs::permissions(m_runtime, fs::perms::owner_all);
        m_log = m_installation.Root() / "probe.log";
        m_marker = m_installation.Root() / "parent-gone";
        // The offscreen platform lets Qt start without a display; the spawned programs inherit
        // these variables.
        m_environment.Set("XDG_RUNTIME_DIR", m_runtime.string())
            .Set("QT_QPA_PLATFORM", "offscreen")
            .Set("PROBE_LOG", m_log.string())
            .Set("PROBE_MARKER", m_marker.string());
        // Probe settings from the runner's own environment are cleared, so that only what a test
        // sets reaches the programs it spawns.
        for (const char* name :
             {"PROBE_RELAUNCH", "PROBE_HOLD_MS", "PROBE_LINGER_MS", "PROBE_INHERIT", "PROBE_RELAUNCH_WHEN"})
            m_environment.Set(name, std::nullopt);
    }
    // With `m_expectedMains` at 0 the first wait passes at once, and only the processes already
    // logged are waited for.
    void TearDown() override
    {
        // Relaunched children end by themselves: the test ends once they have.
        Eventually([&] { return Matching(m_log, "main").size() >= m_expectedMains; });
        Eventually([&] {
            // `c_str() + 5` skips "main ", so `atoi` reads the pid up to the next space: "main
            // 4242 marker=0 lockfds=1" gives 4242.
            for (const std::string& line : Matching(m_log, "main"))
                if (ProcessRuns(std::atoi(line.c_str() + 5)))
                    return false;
            return true;
        });
    }
    // A named lock's file is the runtime folder plus the mutex name plus ".lock"; `HoldsLock`
    // checks a process against that path.
    fs::path SingleInstanceLock() const { return m_runtime / (std::string(kSingleInstanceMutexName) + ".lock"); }
    fs::path RestartLock() const { return m_runtime / (std::string(kRestartMutexName) + ".lock"); }

    TestInstallation m_installation;
    ScopedEnvironment m_environment;
    fs::path m_runtime, m_log, m_marker;
    // How many "main" lines `TearDown` waits for; tests that stop their own program leave it at 0.
    size_t m_expectedMains = 0;
};

TEST_F(StartupTest, SecondInstanceEndsAtOnceAndTheFirstRunsOn)
{
    const pid_t first = Spawn(KESTRUM_MANAGER_EXE);
    ASSERT_GT(first, 0);
    // Waiting for the lock before the second spawn makes sure that the second instance finds it
    // taken.
    ASSERT_TRUE(Eventually([&] { return HoldsLock(first, SingleInstanceLock()); }));
    const pid_t second = Spawn(KESTRUM_MANAGER_EXE);
    EXPECT_EQ(WaitForExit(second), 0);
    std::this_thread::sleep_for(300ms);   // time for the first to end, were the second to end it
    EXPECT_EQ(ExitStatusNow(first), -1);  // still running
    EXPECT_TRUE(HoldsLock(first, SingleInstanceLock()));
    Stop(first);
}

TEST_F(StartupTest, RestartWithoutAnOlderInstanceDoesNotWait)
{
    // No older instance holds the hand-off lock, so the program takes the single-instance lock
    // without waiting.
    const pid_t program = Spawn(KESTRUM_MANAGER_EXE, {"--Restart"});
    ASSERT_GT(program, 0);
    EXPECT_TRUE(Eventually([&] { return HoldsLock(program, SingleInstanceLock()); }));
    Stop(program);
}

TEST_F(StartupTest, RestartWaitsWhileTheHandOffLockIsHeld)
{
    // The test holds the hand-off lock itself, in the place of a parent that is still ending.
    NamedLock handOff(kRestartMutexName);
    ASSERT_TRUE(handOff.TryLock());
    const pid_t program = Spawn(KESTRUM_MANAGER_EXE, {"--Restart"});
    // After 700 ms the program must still be waiting and must not have taken the single-instance
    // lock.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(HoldsLock(program, SingleInstanceLock()));
    handOff.Unlock();
    EXPECT_TRUE(Eventually([&] { return HoldsLock(program, SingleInstanceLock()); }));
    Stop(program);
}

TEST_F(StartupTest, RelaunchedChildWaitsUntilItsParentHasEnded)
{
    // One call to `RestartApplication` from the parent's main window.
    m_environment.Set("PROBE_RELAUNCH", "1");
    m_environment.Set("PROBE_LINGER_MS", "700");  // the parent lives on after its start-up returned
    // The parent and its child each log one "main" line.
    m_expectedMains = 2;
    const pid_t parent = Spawn(KESTRUM_STARTUP_PROBE_EXE);
    EXPECT_EQ(WaitForExit(parent), 0);
    ASSERT_TRUE(Eventually([&] { return Matching(m_log, "main").size() == 2; }));
    const auto mains = Matching(m_log, "main");
    // The parent's line comes first, before it has written the marker; the child's shows the
    // marker, which the parent writes only after its linger, as its last step.
    EXPECT_NE(mains[0].find("marker=0"), std::string::npos);
    EXPECT_NE(mains[1].find("marker=1"), std::string::npos) << "the child ran before its parent ended";
    EXPECT_EQ(Matching(m_log, "relaunch"), std::vector<std::string>{"relaunch 1"});
    // Each instance has exactly its own single-instance lock open: nothing was inherited.
    for (const std::string& line : mains)
        EXPECT_NE(line.find("lockfds=1"), std::string::npos) << line;
}

// The relaunched instance inherits nothing of the old one but its standard input and outputs:
// not the HTTP library's sockets, nor any other descriptor left open on exec.
TEST_F(StartupTest, TheRelaunchedInstanceInheritsOnlyItsStandardInputAndOutputs)
{
    // With PROBE_INHERIT the parent leaves /dev/null open without close-on-exec before it
    // relaunches.
    m_environment.Set("PROBE_RELAUNCH", "1");
    m_environment.Set("PROBE_INHERIT", "1");
    m_expectedMains = 2;
    const pid_t parent = Spawn(KESTRUM_STARTUP_PROBE_EXE);
    EXPECT_EQ(WaitForExit(parent), 0);
    m_environment.Set("PROBE_INHERIT", std::nullopt);
    ASSERT_TRUE(Eventually([&] { return !Matching(m_log, "startfds").empty(); }));
    // Only 0, 1 and 2 may be open: the /dev/null descriptor must not reach the child.
    EXPECT_EQ(Matching(m_log, "startfds"), std::vector<std::string>{"startfds 0,1,2"});
}

// A package upgrade renames a new file over the running program (as dpkg does); the relaunch then
// starts the program's installed path, the new file, once the start check lets that file run.
TEST_F(StartupTest, RelaunchAfterTheProgramFileWasReplacedStartsTheInstalledFile)
{
    struct Case {
        const char* name;
        fs::perms mode;  // of the new file
        const char* relaunch;
        std::size_t mains;
    };
    // Mode 0755.
    constexpr fs::perms kInstalled = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                     | fs::perms::others_read | fs::perms::others_exec;
    const fs::path folder = m_installation.Root() / "bin";
    fs::create_directories(folder);
    fs::permissions(folder, kInstalled);
    const fs::path program = folder / "kestrum-manager";
    const fs::path upgraded = m_installation.Root() / "upgraded";
    // The parent waits for `upgraded` before it relaunches, so the rename below happens before the
    // relaunch.
    m_environment.Set("PROBE_RELAUNCH", "1").Set("PROBE_RELAUNCH_WHEN", upgraded.string());
    for (const Case c : {Case{"an installed file", kInstalled, "relaunch 1", 2},
                         Case{"a file that others may change", fs::perms::all, "relaunch 0", 1}}) {
        SCOPED_TRACE(c.name);
        // Clearing the log and the release file makes each case start over, and keeps the parent
        // from relaunching at once.
        fs::remove(m_log);
        fs::remove(upgraded);
        fs::copy_file(KESTRUM_STARTUP_PROBE_EXE, program, fs::copy_options::overwrite_existing);
        fs::permissions(program, kInstalled);
        const pid_t parent = Spawn(program.string());
        // The parent has reached its main window and is waiting for `upgraded`.
        ASSERT_TRUE(Eventually([&] { return Matching(m_log, "main").size() == 1; }));

        const fs::path unpacked = folder / "kestrum-manager.dpkg-new";
        fs::copy_file(KESTRUM_STARTUP_PROBE_EXE, unpacked, fs::copy_options::overwrite_existing);
        fs::permissions(unpacked, c.mode);
        // The rename puts a new file at the program's path while the old file keeps running.
        fs::rename(unpacked, program);
        // Lets the parent go on to its relaunch.
        std::ofstream(upgraded) << "done\n";

        EXPECT_EQ(WaitForExit(parent), 0);
        EXPECT_EQ(Matching(m_log, "relaunch"), std::vector<std::string>{c.relaunch});
        if (c.mains == 2) {
            EXPECT_TRUE(Eventually([&] { return Matching(m_log, "main").size() == 2; }));
        }
        // The pause gives a late, unexpected start time to log before the count is checked
        // exactly.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(Matching(m_log, "main").size(), c.mains);
    }
}

TEST_F(StartupTest, SecondRelaunchOfTheSameInstanceStartsNothing)
{
    // Two relaunch calls: the first starts a child, and the second must start nothing.
    m_environment.Set("PROBE_RELAUNCH", "2");
    m_expectedMains = 2;
    const pid_t parent = Spawn(KESTRUM_STARTUP_PROBE_EXE);
    EXPECT_EQ(WaitForExit(parent), 0);
    EXPECT_EQ(Matching(m_log, "relaunch"), (std::vector<std::string>{"relaunch 1", "relaunch 0"}));
    ASSERT_TRUE(Eventually([&] { return Matching(m_log, "main").size() == 2; }));
    // Rechecked after a pause so that a late third start would be caught.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Matching(m_log, "main").size(), 2u);
}

TEST_F(StartupTest, TheStartLoadsNoOpenSslProviderModule)
{
    // Only a sign-in needs the providers (PKCS#12 bundles made with older tools need the legacy
    // one); the start, here up to the login dialog, loads none.
    const pid_t program = Spawn(KESTRUM_MANAGER_EXE);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(Eventually([&] { return HoldsLock(program, SingleInstanceLock()); }));
    // The lock shows that start-up has gone far enough; finding Qt Widgets in the maps shows that
    // the read saw a running UI program, and no mapping may come from an OpenSSL "ossl-modules"
    // folder.
    std::ifstream maps("/proc/" + std::to_string(program) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_NE(mapped.find("libQt6Widgets"), std::string::npos);
    EXPECT_EQ(mapped.find("ossl-modules"), std::string::npos);
    Stop(program);
}

TEST_F(StartupTest, ProgramPathWithSpacesRelaunches)
{
    // Spaces in both the folder names and the file name.
    const fs::path folder = m_installation.Root() / "Program Files" / "Quorrin CA";
    fs::create_directories(folder);
    const fs::path program = folder / "Kestrum Manager probe";
    fs::copy_file(KESTRUM_STARTUP_PROBE_EXE, program);
    fs::permissions(program, fs::perms::owner_all);
    m_environment.Set("PROBE_RELAUNCH", "1");
    m_expectedMains = 2;
    const pid_t parent = Spawn(program.string());
    EXPECT_EQ(WaitForExit(parent), 0);
    EXPECT_TRUE(Eventually([&] { return Matching(m_log, "main").size() == 2; }));
}

// Steps 9 and 10 in the program itself: the settings file is loaded, and the certificates bound
// to the provider that it does not list are removed, unless a file is there that does not load.
TEST_F(StartupTest, StartupLoadsTheSettingsAndRemovesTheBoundCertificatesTheyDoNotList)
{
    const TestPki pki;
    FolderCertificateStores stores(m_installation.DataFolder() / "CertificateStores",
                                   m_installation.MachineStoreFolder());
    // Stores key entries by the SHA-1 of the certificate's DER encoding, as compared below.
    const auto thumbprint = [](const X509* certificate) { return Sha1Thumbprint(CertificateDer(certificate)); };
    // Each call opens the store again, so every read sees what the probe left on disk.
    const auto userStore = [&] {
        std::error_code error;
        auto store = stores.Open(StoreLocation::CurrentUser, "My", error);
        EXPECT_TRUE(store) << error.message();
        return store;
    };
    const auto inStore = [&] {
        std::set<std::string> thumbprints;
        for (const auto& entry : userStore()->Enumerate())
            thumbprints.insert(entry.thumbprint);
        return thumbprints;
    };
    ConfigData listing;
    // A settings file that lists only the end-entity certificate.
    listing.certStorage.emplace_back().derEncode = Utf8ToWide(TestCertificateText(pki.endEntity.get()));

    struct Case {
        const char* name;
        std::function<void()> settingsFile;
        std::set<std::string> remaining;
    };
    // A settings file that loads leaves only what it lists; a damaged one removes nothing; with no
    // file at all, every bound certificate is removed.
    const Case cases[] = {
        {"listing one", [&] { ASSERT_TRUE(listing.Save()); }, {thumbprint(pki.endEntity.get())}},
        {"damaged",
         [&] { std::ofstream(m_installation.SettingsFile()) << "damaged"; },
         {thumbprint(pki.endEntity.get()), thumbprint(pki.twinA.get())}},
        {"missing", [&] { fs::remove(m_installation.SettingsFile()); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both certificates are added again before every case and bound to the provider through
        // their key information; replacing an existing entry lets a case add one that an earlier
        // case kept.
        for (const X509* certificate : {pki.endEntity.get(), pki.twinA.get()}) {
            auto entry = StoreCertificate::FromDer(CertificateDer(certificate));
            entry->keyProvInfo = KeyProvInfo{"container", "Quorrin-CA RSSP CSP v2.0", 1, 0, 2};
            ASSERT_FALSE(userStore()->Add(*entry, AddDisposition::ReplaceExistingInheritProperties));
        }
        c.settingsFile();
        // The probe runs the program's start-up, which loads the settings and removes certificates
        // before the main window's turn.
        const pid_t program = Spawn(KESTRUM_STARTUP_PROBE_EXE);
        ASSERT_EQ(WaitForExit(program), 0);
        EXPECT_EQ(inStore(), c.remaining);
    }
}

}  // namespace
