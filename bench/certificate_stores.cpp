// bench-libs: kestrum_bench_support kestrum_credentials kestrum_test_installation kestrum_test_pki
// The certificate stores at the sizes a user reaches: installing one more certificate into a
// "My" store that holds N, and the start-up clean-up over a store of N bound certificates of
// which half are stored credentials. Then, in alternating rounds, one addition to a store of
// 100 (opening the store included) beside its floor, the two whole-file writes it makes
// (write, fsync, rename, fsync of the folder, for the binding and the certificate); main prints
// the medians and the ratio. The start-up clean-up of a user with 1,000 stored credentials whose
// stores hold no bound certificate shows what the walk costs when it has nothing to compare.
//   bench_certificate_stores [--rounds=N] [Google Benchmark options]
#include "app/gallery/installation/TestInstallation.h"
#include "app/gallery/pki/TestPki.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/StoredCredentials.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/CertificateRemoval.h"
#include "platform/FolderCertificateStore.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const KeyProvInfo kBinding{"90015098-3CD2-4FB0-D696-3F7D28E17F72", "Quorrin-CA RSSP CSP v2.0", 1, 0, 2};

struct Certificates {
    EvpPkeyPtr key = GenerateTestRsaKey(2048);
    std::vector<X509Ptr> all;

    explicit Certificates(int count)
    {
        for (int serial = 1; serial <= count; ++serial)
            all.push_back(MakeTestCertificate(
                {.commonName = "Holder " + std::to_string(serial), .key = key.get(), .serial = serial}));
    }
};

StoreCertificate Bound(const X509* certificate)
{
    auto entry = StoreCertificate::FromDer(CertificateDer(certificate));
    entry->keyProvInfo = kBinding;
    return *entry;
}

void FillStore(CertificateStores& stores, const Certificates& certificates, int count)
{
    std::error_code error;
    auto store = stores.Open(StoreLocation::CurrentUser, "My", error);
    for (int i = 0; i < count; ++i)
        store->Add(Bound(certificates.all[static_cast<std::size_t>(i)].get()),
                   AddDisposition::ReplaceExistingInheritProperties);
}

void BM_AddToStoreHolding(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Certificates certificates(count + 1);
    TestInstallation installation;
    FolderCertificateStores stores(installation.DataFolder() / "CertificateStores", {});
    FillStore(stores, certificates, count);
    const StoreCertificate extra = Bound(certificates.all.back().get());
    std::error_code error;
    for (auto _ : state) {
        auto store = stores.Open(StoreLocation::CurrentUser, "My", error);
        benchmark::DoNotOptimize(store->Add(extra, AddDisposition::ReplaceExistingInheritProperties));
    }
}
BENCHMARK(BM_AddToStoreHolding)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_StartupCleanupOver(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Certificates certificates(count);
    TestInstallation installation;
    FolderCertificateStores stores(installation.DataFolder() / "CertificateStores", {});
    ConfigData settings;
    for (int i = 0; i < count; i += 2) {
        CertStorageEntry entry;
        entry.derEncode = Utf8ToWide(TestCertificateText(certificates.all[static_cast<std::size_t>(i)].get()));
        settings.certStorage.push_back(entry);
    }
    for (auto _ : state) {
        state.PauseTiming();
        FillStore(stores, certificates, count);
        state.ResumeTiming();
        RemoveStaleCspCertificates(settings, stores);
    }
}
BENCHMARK(BM_StartupCleanupOver)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_StartupCleanupOfStoresWithoutBoundCertificates(benchmark::State& state)
{
    TestInstallation installation;
    FolderCertificateStores stores(installation.DataFolder() / "CertificateStores", {});
    const ConfigData settings = kestrum::bench::WithStoredCredentials(ConfigData{}, static_cast<int>(state.range(0)));
    for (auto _ : state)
        RemoveStaleCspCertificates(settings, stores);
}
BENCHMARK(BM_StartupCleanupOfStoresWithoutBoundCertificates)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor of an addition: one whole-file write as the store makes it, without the store.
void WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    const std::string temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        std::abort();
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

// Median seconds of one addition to a store of 100 and of its floor, in alternating rounds.
void AdditionBesideItsFloor(int rounds)
{
    constexpr int kHeld = 100;
    const Certificates certificates(kHeld + rounds);
    TestInstallation installation;
    FolderCertificateStores stores(installation.DataFolder() / "CertificateStores", {});
    FillStore(stores, certificates, kHeld);
    const auto floorFolder = installation.Root() / "floor";
    std::filesystem::create_directories(floorFolder);
    std::vector<double> addition, floor;
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < rounds; ++round) {
        const StoreCertificate extra =
            Bound(certificates.all[std::size_t{kHeld} + static_cast<std::size_t>(round)].get());
        std::error_code error;
        auto start = Clock::now();
        {
            auto store = stores.Open(StoreLocation::CurrentUser, "My", error);
            if (!store || store->Add(extra, AddDisposition::ReplaceExistingInheritProperties))
                std::abort();
        }
        addition.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        stores.Open(StoreLocation::CurrentUser, "My", error)->Delete(extra);
        // The deletion's changes to the folder are flushed now, not by the next addition's fsync.
        const int storeFolder = ::open((installation.DataFolder() / "CertificateStores" / "My").c_str(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(storeFolder);
        ::close(storeFolder);

        const std::string properties = "KeyProvInfo.ContainerName=" + kBinding.containerName
                                       + "\nKeyProvInfo.ProviderName=" + kBinding.providerName
                                       + "\nKeyProvInfo.ProviderType=1\nKeyProvInfo.Flags=0\nKeyProvInfo.KeySpec=2\n";
        start = Clock::now();
        WriteWhole(floorFolder / (extra.thumbprint + ".properties"), properties);
        WriteWhole(floorFolder / (extra.thumbprint + ".der"), std::string(extra.der.begin(), extra.der.end()));
        floor.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double figure = kestrum::bench::Median(addition);
    const double floorMedian = kestrum::bench::Median(floor);
    std::printf("addition to a store of %d, median of %d alternating rounds: %.2f ms, floor (2 whole-file writes) "
                "%.2f ms, ratio %.2f\n",
                kHeld, rounds, figure * 1e3, floorMedian * 1e3, figure / floorMedian);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 41;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::atoi(argv[i] + 9);
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AdditionBesideItsFloor(rounds);
    return 0;
}
