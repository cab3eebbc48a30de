// bench-libs: kestrum_credentials kestrum_test_installation kestrum_test_pki
// The certificate stores at the sizes a user reaches: installing one more certificate into a
// "My" store that holds N, and the start-up clean-up over a store of N bound certificates of
// which half are stored credentials.
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/CertificateRemoval.h"
#include "platform/FolderCertificateStore.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/pki/TestPki.h"

#include <benchmark/benchmark.h>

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

}  // namespace
