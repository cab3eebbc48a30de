// The local signing service under load: 1,000 credentials/info requests in sequence (each on a
// new connection, as the client makes them), the rate, and the service's resident memory before
// and after; and the time from start until the control interface answers.
// bench-libs: kestrum_test_localservice_protocol
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/localservice/protocol/ProtocolClient.h"

namespace {

using kestrum::test::LocalService;
using kestrum::test::ProtocolClient;
using web::json::value;

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void CredentialInfoInSequence(benchmark::State& state)
{
    LocalService service;
    ProtocolClient client(service);
    const std::string bearer = ProtocolClient::Bearer(client.SignIn("chi.le", "Demo@2024pw"));
    value body = ProtocolClient::Base();
    body["authInfo"] = value::boolean(true);
    body["certInfo"] = value::boolean(true);
    body["certificates"] = value::string("chain");
    body["credentialID"] = value::string("cred-chi-seal-02");

    const auto run = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (client.Post("credentials/info", body, bearer).Error() != 0)
                return false;
        }
        return true;
    };
    // Warm up to the steady state (thread pool, request log at its bound), then measure.
    if (!run(1000)) {
        state.SkipWithError("credentials/info failed");
        return;
    }
    const long before = ResidentKilobytes(service.ProcessId());
    const double heapBefore = service.Control("GET", "memory").at("heapInUse").as_double();
    for (auto _ : state) {
        if (client.Post("credentials/info", body, bearer).Error() != 0) {
            state.SkipWithError("credentials/info failed");
            return;
        }
    }
    const long after = ResidentKilobytes(service.ProcessId());
    const double heapAfter = service.Control("GET", "memory").at("heapInUse").as_double();
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rss_before_kB"] = static_cast<double>(before);
    state.counters["rss_after_kB"] = static_cast<double>(after);
    state.counters["rss_growth_kB"] = static_cast<double>(after - before);
    state.counters["heap_in_use_before_kB"] = heapBefore / 1024;
    state.counters["heap_in_use_growth_kB"] = (heapAfter - heapBefore) / 1024;
}
BENCHMARK(CredentialInfoInSequence)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void StartUntilAnswering(benchmark::State& state)
{
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        LocalService service;  // returns once the control interface has answered
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(StartUntilAnswering)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
