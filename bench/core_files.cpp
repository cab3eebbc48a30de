// bench-libs: kestrum_bench_support kestrum_core kestrum_test_installation
// Load and save of a settings file with 1,000 stored credentials, each holding a real-sized
// certificate (RSA-2048, about 1.2 kB of DER), and 10,000 language-text lookups.
// A load of the unchanged file (settled, or just saved so that its content is compared) is
// set beside its floor, a copy of the record it hands out; main prints the ratios.
#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/StoredCredentials.h"
#include "core/ConfigData.h"
#include "core/DecodedSettings.h"
#include "core/LangText.h"
#include "core/SettingsFile.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One installation and one settings record shared by every benchmark here; `keys` holds the
// language-file keys that the lookup benchmark cycles through.
struct Fixture {
    TestInstallation installation;
    ConfigData config;
    std::vector<std::u16string> keys;

    // The 1,000 stored credentials come from the shared bench helper. The two 900-character tokens
    // make the REST record about as large as a signed-in user's, so saves and loads carry it too.
    Fixture() : config(kestrum::bench::WithStoredCredentials(ConfigData{}, 1000))
    {
        config.restAPI.accessToken = std::u16string(900, u'a');
        config.restAPI.refreshToken = std::u16string(900, u'r');

        // Each line of the English language file that holds '=' gives its key with the '=' kept,
        // since `substr(0, eq + 1)` is used: "Caption=Error" yields "Caption=". Lines without '='
        // are skipped.
        const std::filesystem::path source =
            std::filesystem::path(KESTRUM_SOURCE_DIR) / "resources/lang/kestrummgr_EN.txt";
        std::ifstream lines(source);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                keys.push_back(Utf8ToWide(line.substr(0, eq + 1)));
        }
    }
};

// A function-local static is built once, on the first call, so the installation and the record are
// shared across benchmarks. A benchmark that calls this before its loop keeps that construction
// out of the timing.
Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_SettingsSave1000Credentials(benchmark::State& state)
{
    auto& f = TheFixture();
    for (auto _ : state) {
        // Without this change the record would equal the saved file, and the save would not be a
        // real write.
        ++f.config.restAPI.lifeTime;  // a record the file does not hold yet
        if (!f.config.Save())
            state.SkipWithError("save failed");
    }
    // Reports the settings file's size after the last save of the run.
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(f.installation.SettingsFile()));
}
BENCHMARK(BM_SettingsSave1000Credentials)->Unit(benchmark::kMillisecond);

// Written by `Record` under a name of the benchmark's choosing and read by main. Google Benchmark
// may run a function several times with growing iteration counts; each run overwrites the entry,
// so the last run's figure is the one printed.
std::map<std::string, double> g_seconds;  // seconds per iteration, by benchmark

void Record(benchmark::State& state, const char* name, std::chrono::steady_clock::time_point start)
{
    // Wall time since `start` divided by the iteration count. `start` is taken before the loop, so
    // the loop's own overhead is included, as it is for every name compared.
    g_seconds[name] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                      / static_cast<double>(state.iterations());
}

void LoadLoop(benchmark::State& state, const char* name, bool forget)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Clearing the decoded cache makes every load decode the file. Without it, a load may
        // reuse what an earlier load or save left behind.
        if (forget)
            ForgetDecodedSettings();
        ConfigData loaded;
        // A load that succeeds but holds fewer than 1,000 credentials counts as a failure too.
        if (!loaded.LoadFromFile() || loaded.certStorage.size() != 1000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
    Record(state, name, start);
}

void BM_SettingsLoad1000CredentialsDecode(benchmark::State& state)
{
    auto& f = TheFixture();
    if (!f.config.Save())
        state.SkipWithError("save failed");
    LoadLoop(state, "decode", true);
}
BENCHMARK(BM_SettingsLoad1000CredentialsDecode)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad1000CredentialsJustSaved(benchmark::State& state)
{
    auto& f = TheFixture();
    if (!f.config.Save())
        state.SkipWithError("save failed");
    LoadLoop(state, "just saved", false);
}
BENCHMARK(BM_SettingsLoad1000CredentialsJustSaved)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad1000CredentialsUnchanged(benchmark::State& state)
{
    auto& f = TheFixture();
    if (!f.config.Save())
        state.SkipWithError("save failed");
    // Written long ago: the file's state alone tells it is unchanged.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, f.installation.SettingsFile().c_str(), times, 0);
    // The save just above made the file recent. Backdating only its modification time turns the
    // same content into the settled case.
    LoadLoop(state, "unchanged", false);
}
BENCHMARK(BM_SettingsLoad1000CredentialsUnchanged)->Unit(benchmark::kMillisecond);

// The floor of a load: the record it fills is a copy of the one decoded.
void BM_ConfigDataCopy1000Credentials(benchmark::State& state)
{
    auto& f = TheFixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ConfigData copy = f.config;
        benchmark::DoNotOptimize(copy);
    }
    Record(state, "copy", start);
}
BENCHMARK(BM_ConfigDataCopy1000Credentials)->Unit(benchmark::kMillisecond);

void BM_GetLangText10000Lookups(benchmark::State& state)
{
    auto& f = TheFixture();
    // Starts from an empty cache. The first lookup, outside the timed loop, loads the file; an
    // empty caption means the file was not found.
    ResetLangTextCacheForTesting();
    if (GetLangText(1033, kCaptionError).empty())
        state.SkipWithError("no language file");
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 0; i < 10000; ++i)
            total += GetLangText(1033, f.keys[static_cast<size_t>(i) % f.keys.size()]).size();
        benchmark::DoNotOptimize(total);
    }
    // Lets the report show lookups per second, not iterations.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GetLangText10000Lookups)->Unit(benchmark::kMillisecond);

void BM_GetLangTextFirstLoad(benchmark::State& state)
{
    // Called only so the installation exists before timing. Each iteration then resets the cache,
    // so every lookup of language 1066 is a first load.
    TheFixture();
    for (auto _ : state) {
        ResetLangTextCacheForTesting();
        benchmark::DoNotOptimize(GetLangText(1066, kCaptionError));
    }
}
BENCHMARK(BM_GetLangTextFirstLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // `operator[]` yields 0 if the copy benchmark was filtered out; the `floor > 0` test then
    // prints nothing. Loads that did not run are skipped through `count`.
    const double floor = g_seconds["copy"];
    for (const char* name : {"unchanged", "just saved", "decode"})
        if (floor > 0 && g_seconds.count(name))
            std::printf("settings load of 1,000 credentials, %s: %.3f ms, floor (record copy) %.3f ms, ratio %.2f\n",
                        name, g_seconds[name] * 1e3, floor * 1e3, g_seconds[name] / floor);
    return 0;
}
