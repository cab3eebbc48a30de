// bench-libs: kestrum_bench_support kestrum_core kestrum_test_installation
// Start-up: from exec to the login dialog shown, offscreen, for a settings
// file without credentials and for one with 1,000 stored credentials, beside two floors: a bare
// Qt program showing a dialog with the login dialog's kinds of controls (the fair floor: it draws
// text, as any program with text does) and one showing an empty dialog (which never starts the
// font machinery); in alternating rounds; prints the medians and the ratios to both floors.
//   bench_startup [rounds]   (default 15)
#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/StoredCredentials.h"
#include "core/ConfigData.h"
#include "core/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using kestrum::bench::Median;
using kestrum::bench::ProgramRun;
using kestrum::bench::ProgramStart;

// The window the user waits for: the login dialog (the main window shows first, behind it).
constexpr char kLoginDialog[] = "dialog_130";

struct Variant {
    const char* name;
    std::filesystem::path program;
    std::string window;
    std::string settingsText;  // the settings file written before each run; empty: none
    std::vector<double> seconds;
    std::string title;
};

// The file as a user finds it at a later start: written well before.
void WriteSettings(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::remove(path);
    if (text.empty())
        return;
    std::ofstream(path, std::ios::binary) << text;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    TestInstallation installation;  // its machine configuration reaches the programs through the environment
    const auto runtime = installation.Root() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    ConfigData empty;
    const auto encode = [&](const ConfigData& c) {
        return EncodeSettingsText(installation.SettingsKeys(), c.ToJson().serialize());
    };
    std::vector<Variant> variants{
        {"bare Qt dialog (empty floor)", kestrum::bench::BareDialogProgram(), "", {}, {}, {}},
        {"login dialog's controls (fair floor)", kestrum::bench::LoginDialogFloorProgram(), kLoginDialog, {}, {}, {}},
        {"program, settings without credentials",
         kestrum::bench::ManagerProgram(),
         kLoginDialog,
         encode(empty),
         {},
         {}},
        {"program, 1,000 stored credentials",
         kestrum::bench::ManagerProgram(),
         kLoginDialog,
         encode(kestrum::bench::WithStoredCredentials(empty, 1000)),
         {},
         {}},
    };

    ProgramStart start;
    start.exitWhenShown = true;
    start.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.string()}};
    for (int round = 0; round < rounds; ++round) {
        for (Variant& variant : variants) {
            WriteSettings(installation.SettingsFile(), variant.settingsText);
            start.program = variant.program;
            start.window = variant.window;
            ProgramRun run(start);
            const auto shown = run.WaitFirstWindow(std::chrono::seconds(60));
            if (!shown) {
                std::fprintf(stderr, "%s: no window shown\n", variant.name);
                return 1;
            }
            variant.seconds.push_back(*shown);
            variant.title = run.WindowName();
        }
    }

    const double emptyFloor = Median(variants[0].seconds);
    const double fairFloor = Median(variants[1].seconds);
    std::printf("exec to the window shown, offscreen, median of %d alternating rounds\n", rounds);
    for (const Variant& variant : variants)
        std::printf("  %-40s %8.1f ms  (window \"%s\")\n", variant.name, Median(variant.seconds) * 1e3,
                    variant.title.c_str());
    for (std::size_t i = 2; i < variants.size(); ++i) {
        const double figure = Median(variants[i].seconds);
        std::printf("%s: %.1f ms, fair floor (login dialog's controls) %.1f ms, ratio %.2f; empty floor (bare "
                    "dialog) %.1f ms, ratio %.2f\n",
                    variants[i].name, figure * 1e3, fairFloor * 1e3, figure / fairFloor, emptyFloor * 1e3,
                    figure / emptyFloor);
    }
    return 0;
}
