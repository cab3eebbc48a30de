// bench-libs: kestrum_bench_support kestrum_service kestrum_test_installation kestrum_test_localservice kestrum_test_hostile
// The memory one credentials/list reply makes the program hold, through the call pattern,
// against the local signing service: replies of the reply bound's size made of many small
// values (empty strings, zeros, object members), the same with as many values as a reply may
// hold and one long string after them, one long string in a charset the library converts to
// UTF-8 (Latin-1, UTF-16: from a server of its own, for the service's script carries only
// UTF-8 text), and a real list of 1,000 credentials with their certificate chains; beside the
// floor, a reply of the bound's size that is one string (its bytes, which any reader of such a
// reply holds). For each: the peak of the resident memory during the call above its level
// before it, what is held while the result lives, and what is still held once the call and its
// result are gone. Each call is measured in a process of its own, after a first small call, so
// that no other reply's memory hides it. Prints the medians, the ratios to the floor and whether
// the reply was taken.
//   bench_reply_memory [rounds]   (default 5)
#include <atomic>
#include <cstdint>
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
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/settings/LocalServiceSettings.h"

namespace {

using kestrum::bench::Median;
using kestrum::test::LargeReply;
using kestrum::test::LoopbackHttpServer;

constexpr double kMB = 1e6;
constexpr char kMeasure[] = "--measure";

struct Measured {
    double peak = 0, withResult = 0, held = 0;
    bool taken = false;
};

// One reply measured: its body, and its Content-Type when it comes from a server of its own.
struct Case {
    std::string name;
    std::string body;
    std::string contentType{};
};

constexpr char kSmallReply[] = R"({"error":0,"certs":[]})";

// The child's part: two credentials/list calls to `serviceUrl`, the second measured; prints
// "<peak bytes> <bytes held with the result> <bytes held after> <1 when taken>".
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
    std::uint64_t withResult = 0;
    {
        const ServiceCallResult result = CallService(ServiceOperation::CredentialList, settings, context, quiet);
        taken = result.HasReply();
        withResult = memory.HeldBytes();
    }
    std::printf("%llu %llu %llu %d\n", static_cast<unsigned long long>(memory.GrowthBytes()),
                static_cast<unsigned long long>(withResult), static_cast<unsigned long long>(memory.HeldBytes()),
                taken ? 1 : 0);
    return 0;
}

Measured MeasureInAChild(const std::string& serviceUrl)
{
    // This program again: /proc/self/exe names it here, but the shell in the child.
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' " + kMeasure + " " + serviceUrl;
    const std::unique_ptr<FILE, int (*)(FILE*)> child(::popen(command.c_str(), "r"), ::pclose);
    unsigned long long peak = 0, withResult = 0, held = 0;
    int taken = 0;
    if (!child || std::fscanf(child.get(), "%llu %llu %llu %d", &peak, &withResult, &held, &taken) != 4)
        throw std::runtime_error("the measuring process failed");
    return {static_cast<double>(peak) / kMB, static_cast<double>(withResult) / kMB, static_cast<double>(held) / kMB,
            taken == 1};
}

Measured Measure(kestrum::test::LocalService& service, const Case& reply)
{
    if (reply.contentType.empty()) {
        service.QueueReply({"credentials/list", 200, "application/json", kSmallReply});
        service.QueueReply({"credentials/list", 200, "application/json", reply.body});
        return MeasureInAChild(service.ServiceUrl());
    }
    std::atomic<int> served{0};
    const LoopbackHttpServer server([&](const kestrum::test::RawRequest&) {
        return served++ == 0 ? LoopbackHttpServer::Response(200, "application/json", kSmallReply)
                             : LoopbackHttpServer::Response(200, reply.contentType, reply.body);
    });
    return MeasureInAChild(server.BaseUrl() + "/rssp/v1/");
}

int Run(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == kMeasure)
        return MeasureOneCall(argv[2]);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    TestInstallation installation;  // logs go to a throw-away data folder (the children's too)
    kestrum::test::LocalService service;

    std::vector<Case> replies;
    std::string floor = "{\"error\":0,\"pad\":\"";
    floor += std::string(kMaxReplyBytes - floor.size() - 2, 'x') + "\"}";
    replies.push_back({"floor: one string", floor});
    for (LargeReply& shape : kestrum::test::ManySmallValues(kMaxReplyBytes))
        replies.push_back({std::move(shape.name), std::move(shape.body)});
    for (LargeReply& shape : kestrum::test::ManySmallValues(kMaxReplyBytes, kMaxReplyValues))
        replies.push_back({shape.name + " at the value bound", std::move(shape.body)});
    for (kestrum::test::EncodedReply& encoded : kestrum::test::OneTextInOtherCharsets(kMaxReplyBytes))
        replies.push_back({std::move(encoded.name), std::move(encoded.body), std::move(encoded.contentType)});
    replies.push_back({"1,000 credentials with chains", kestrum::test::CredentialListWithChains(service, 1000)});

    std::vector<std::vector<Measured>> measured(replies.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < replies.size(); ++i)
            measured[i].push_back(Measure(service, replies[i]));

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
        std::printf("%-36s %8zu bytes %7zu values: peak %6.1f MB, floor %5.1f MB, ratio %6.2f; with the result "
                    "%5.1f MB, held after %5.1f MB; %s\n",
                    replies[i].name.c_str(), replies[i].body.size(),
                    JsonValueBound(std::vector<unsigned char>(replies[i].body.begin(), replies[i].body.end())), peak,
                    floorPeak, peak / floorPeak, median(measured[i], &Measured::withResult),
                    median(measured[i], &Measured::held), measured[i].back().taken ? "read" : "no reply");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kestrum::bench::RunReportingErrors(Run, argc, argv);
}
