// bench-libs: kestrum_bench_support kestrum_service kestrum_test_installation kestrum_test_localservice kestrum_test_provider
// Resident memory of the program idle after sign-in: started offscreen with a fresh sign-in
// stored against the local signing service, measured once its first synchronisation is done
// and it uses no processor time any more, beside a bare Qt program showing one dialog (the
// floor), in alternating rounds; prints the medians and the ratio.
//   bench_resident_memory [rounds]   (default 5)
#include "bench/support/ProgramRun.h"
#include "bench/support/SignedIn.h"
#include "core/ConfigData.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/localservice/LocalService.h"

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    TestInstallation installation;  // reaches the programs through the environment
    installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    kestrum::test::LocalService service;
    const ConfigData signedIn = kestrum::bench::SignedIn(service);
    const auto runtime = installation.Root() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    ProgramStart start;
    start.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.string()}};
    std::vector<double> bare, program;
    for (int round = 0; round < rounds; ++round) {
        {
            start.program = kestrum::bench::BareDialogProgram();
            start.window.clear();
            ProgramRun run(start);
            if (!run.WaitFirstWindow(kLimit))
                return std::fprintf(stderr, "bare dialog: no window\n"), 1;
            bare.push_back(Megabytes(run.ResidentBytesWhenIdle(kQuiet, kLimit)));
        }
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
    const double figure = Median(program);
    std::printf("resident memory idle after sign-in, median of %d alternating rounds: program %.1f MB, "
                "floor (bare dialog) %.1f MB, ratio %.2f\n",
                rounds, figure, floor, figure / floor);
    return 0;
}
