// bench-libs: kestrum_bench_support kestrum_service kestrum_test_installation kestrum_test_localservice kestrum_test_hostile
// The memory one credentials/list reply makes the program hold, through the call pattern,
// against the local signing service: replies of the reply bound's size made of many small
// values (empty strings, zeros, object members), the same with as many values as a reply may
// hold and one long string after them, and a real list of 1,000 credentials with their
// certificate chains; beside the floor, a reply of the bound's size that is one string (its bytes,
// which any reader of such a reply holds). For each: the peak of the resident memory during the
// call above its level before it, and what is still held once the call and its result are gone.
// Each call is measured in a process of its own, after a first small call, so that no other
// reply's memory hides it. Prints the medians, the ratios to the floor and whether the reply was
// taken.
//   bench_reply_memory [rounds]   (default 5)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/RunReportingErrors.h"
#include "service/BoundedReply.h"
#include "service/ServiceCall.h"
#include "tests/support/hostile/LargeReplies.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/settings/LocalServiceSettings.h"

namespace {

using kestrum::bench::Median;
using kestrum::test::LargeReply;

constexpr double kMB = 1e6;
constexpr char kMeasure[] = "--measure";

struct Measured {
    double peak = 0, held = 0;
    bool taken = false;
};

// The child's part: two credentials/list calls to `serviceUrl`, the second measured; prints
// "<peak bytes> <held bytes> <1 when taken>".
int MeasureOneCall(const std::string& serviceUrl)
{
    const ConfigData settings = SettingsFor(serviceUrl);
    RestClientContext context = MakeRestClientContext(settings);
    context.accessToken = u"bench-token";  // a scripted reply asks for no sign-in
    ServiceCallOptions quiet;
    quiet.waitNotice = false;
    quiet.showFailure = false;
    if (!CallService(ServiceOperation::CredentialList, settings, context, quiet).HasReply())
        throw std::runtime_error("the first call had no reply");
    const ResidentPeak memory;
    bool taken = false;
    {
        const ServiceCallResult result = CallService(ServiceOperation::CredentialList, settings, context, quiet);
        taken = result.HasReply();
    }
    std::printf("%llu %llu %d\n", static_cast<unsigned long long>(memory.GrowthBytes()),
                static_cast<unsigned long long>(memory.HeldBytes()), taken ? 1 : 0);
    return 0;
}

Measured MeasureInAChild(kestrum::test::LocalService& service, const std::string& body)
{
    service.QueueReply({"credentials/list", 200, "application/json", R"({"error":0,"certs":[]})"});
    service.QueueReply({"credentials/list", 200, "application/json", body});
    // This program again: /proc/self/exe names it here, but the shell in the child.
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' " + kMeasure + " " + service.ServiceUrl();
    const std::unique_ptr<FILE, int (*)(FILE*)> child(::popen(command.c_str(), "r"), ::pclose);
    unsigned long long peak = 0, held = 0;
    int taken = 0;
    if (!child || std::fscanf(child.get(), "%llu %llu %d", &peak, &held, &taken) != 3)
        throw std::runtime_error("the measuring process failed");
    return {static_cast<double>(peak) / kMB, static_cast<double>(held) / kMB, taken == 1};
}

int Run(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == kMeasure)
        return MeasureOneCall(argv[2]);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    TestInstallation installation;  // logs go to a throw-away data folder (the children's too)
    kestrum::test::LocalService service;

    std::vector<LargeReply> replies;
    std::string floor = "{\"error\":0,\"pad\":\"";
    floor += std::string(kMaxReplyBytes - floor.size() - 2, 'x') + "\"}";
    replies.push_back({"floor: one string", floor});
    for (LargeReply& shape : kestrum::test::ManySmallValues(kMaxReplyBytes))
        replies.push_back(std::move(shape));
    for (LargeReply& shape : kestrum::test::ManySmallValues(kMaxReplyBytes, kMaxReplyValues)) {
        shape.name += " at the value bound";
        replies.push_back(std::move(shape));
    }
    replies.push_back({"1,000 credentials with chains", kestrum::test::CredentialListWithChains(service, 1000)});

    std::vector<std::vector<Measured>> measured(replies.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < replies.size(); ++i)
            measured[i].push_back(MeasureInAChild(service, replies[i].body));

    const auto median = [](const std::vector<Measured>& all, double Measured::*figure) {
        std::vector<double> values;
        values.reserve(all.size());
        for (const Measured& one : all)
            values.push_back(one.*figure);
        return Median(values);
    };
    const double floorPeak = median(measured[0], &Measured::peak);
    std::printf("credentials/list replies, median of %d rounds: MB above the level before the call "
                "(at most 96 at the peak and 16 after)\n",
                rounds);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const double peak = median(measured[i], &Measured::peak);
        std::printf("%-36s %8zu bytes %7zu values: peak %6.1f MB, floor %5.1f MB, ratio %6.2f; held after %5.1f MB; "
                    "%s\n",
                    replies[i].name.c_str(), replies[i].body.size(),
                    JsonValueBound(std::vector<unsigned char>(replies[i].body.begin(), replies[i].body.end())), peak,
                    floorPeak, peak / floorPeak, median(measured[i], &Measured::held),
                    measured[i].back().taken ? "read" : "no reply");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kestrum::bench::RunReportingErrors(Run, argc, argv);
}
