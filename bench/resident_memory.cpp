// bench-libs: kestrum_bench_support kestrum_service kestrum_test_installation kestrum_test_localservice kestrum_test_provider
// Resident memory of the program idle after sign-in, in a real tray: on a virtual desktop with a
// notification area (tests/support/traydisplay/with-tray-display, which this program runs itself
// under), started with a fresh sign-in stored against the local signing service, measured once
// its first synchronisation is done and it uses no processor time any more, beside the bare Qt
// program showing one empty dialog and the one showing the login dialog's kinds of controls (the
// floors), in alternating rounds; prints the medians and the ratios.
//   bench_resident_memory [rounds]   (default 5)
#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/SignedIn.h"
#include "core/ConfigData.h"
#include "tests/support/localservice/LocalService.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrum::bench::Median;
using kestrum::bench::ProgramRun;
using kestrum::bench::ProgramStart;

constexpr char kMainWindow[] = "dialog_102";
constexpr auto kQuiet = std::chrono::milliseconds(500);
constexpr auto kLimit = std::chrono::seconds(60);

double Megabytes(long bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Set for the run under the tray display.
constexpr char kOnTrayDisplay[] = "KESTRUM_BENCH_ON_TRAY_DISPLAY";

// Runs this benchmark again on a desktop of its own with a tray; returns only when that fails.
int RunOnTrayDisplay(char** argv)
{
    const std::string display = std::string(KESTRUM_SOURCE_DIR) + "/tests/support/traydisplay/with-tray-display";
    std::vector<char*> arguments{const_cast<char*>(display.c_str())};
    for (char** argument = argv; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): main's only thread, just before exec
    ::setenv(kOnTrayDisplay, "1", 1);
    ::execv(display.c_str(), arguments.data());
    std::perror(display.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): main, before any thread is started
    if (!std::getenv(kOnTrayDisplay))
        return RunOnTrayDisplay(argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    TestInstallation installation;  // reaches the programs through the environment
    installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    kestrum::test::LocalService service;
    const ConfigData signedIn = kestrum::bench::SignedIn(service);
    const auto runtime = installation.Root() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    // The tray display chose the platform (xcb) and the display.
    ProgramStart start;
    start.environment = {{"XDG_RUNTIME_DIR", runtime.string()}};
    std::vector<double> bare, loginFloor, program;
    const auto floorRun = [&](const std::filesystem::path& floorProgram, std::vector<double>& figures) {
        start.program = floorProgram;
        start.window.clear();
        ProgramRun run(start);
        if (!run.WaitFirstWindow(kLimit))
            return false;
        figures.push_back(Megabytes(run.ResidentBytesWhenIdle(kQuiet, kLimit)));
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        if (!floorRun(kestrum::bench::BareDialogProgram(), bare))
            return std::fprintf(stderr, "bare dialog: no window\n"), 1;
        if (!floorRun(kestrum::bench::LoginDialogFloorProgram(), loginFloor))
            return std::fprintf(stderr, "login dialog floor: no window\n"), 1;
        {
            if (!signedIn.Save())
                return std::fprintf(stderr, "cannot write the settings\n"), 1;
            service.ClearRequests();
            start.program = kestrum::bench::ManagerProgram();
            start.window = kMainWindow;
            ProgramRun run(start);
            if (!run.WaitFirstWindow(kLimit))
                return std::fprintf(stderr, "program: no main window\n"), 1;
            const auto until = std::chrono::steady_clock::now() + kLimit;
            while (service.RequestsTo("credentials/list").empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (service.RequestsTo("credentials/list").empty())
                return std::fprintf(stderr, "program: no synchronisation\n"), 1;
            program.push_back(Megabytes(run.ResidentBytesWhenIdle(kQuiet, kLimit)));
        }
    }
    const double floor = Median(bare);
    const double fairFloor = Median(loginFloor);
    const double figure = Median(program);
    std::printf("resident memory idle after sign-in in a tray (Xvfb and jwm), median of %d alternating rounds: "
                "program %.1f MB, floor (login dialog's controls) %.1f MB, ratio %.2f; floor (bare dialog) %.1f MB, "
                "ratio %.2f\n",
                rounds, figure, fairFloor, figure / fairFloor, floor, figure / floor);
    return 0;
}
