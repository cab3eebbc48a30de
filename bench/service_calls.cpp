// bench-libs: kestrum_bench_support kestrum_service kestrum_test_installation kestrum_test_localservice
// credentials/info calls against the local signing service: through the call pattern as a flow
// makes them (one client for the run, as the synchronisation does), beside the same requests
// made with one reused bare cpprestsdk client (the floor), in alternating rounds; then through the
// pattern one call at a time (a client each). Prints the medians a call and the ratios.
//   bench_service_calls [rounds] [calls a round]   (default 15 rounds of 100 calls)
#include <cpprest/http_client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/RunReportingErrors.h"
#include "bench/support/SignedIn.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "tests/support/localservice/LocalService.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrum::bench::Median;

// The service, a signed-in user and the credentials/info context, made once.
struct World {
    TestInstallation installation;  // logs go to a throw-away data folder
    kestrum::test::LocalService service;
    ConfigData settings;
    RestClientContext info;

    World() : settings(kestrum::bench::SignedIn(service))
    {
        info = MakeRestClientContext(settings);
        info.accessToken = settings.restAPI.accessToken;
        info.credentialID = u"cred-an-signing-01";
    }
};

// Seconds a call over one round of `calls`.
double Round(int calls, const std::function<bool()>& call)
{
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        failures += !call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / calls;
    if (failures)
        throw std::runtime_error(std::to_string(failures) + " calls failed");
    return seconds;
}

}  // namespace

namespace {

int Run(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 100;
    World world;
    ServiceCallOptions options;
    options.waitNotice = false;  // as the synchronisation's per-credential query

    const std::string authorization = "Bearer " + WideToUtf8(world.info.accessToken);
    const std::string body = world.info.BuildCredentialInfoBody().serialize();
    const std::string userAgent = WideToUtf8(BuildUserAgent());
    web::http::client::http_client bare(world.service.ServiceUrl());
    const auto bareCall = [&] {
        web::http::http_request request(web::http::methods::POST);
        request.headers().set_content_type("application/json");
        request.headers().add("Authorization", authorization);
        request.headers().add("User-Agent", userAgent);
        request.set_request_uri("credentials/info");
        request.set_body(body, "application/json");
        const auto reply = bare.request(request).get();
        const auto json = reply.extract_json().get();
        return reply.status_code() == 200 && json.has_field("error") && json.at("error").as_integer() == 0;
    };
    const auto ok = [](const ServiceCallResult& result) { return result.HasReply() && result.response.error == 0; };

    std::vector<double> flow, single, floor;
    const auto flowRound = [&] {
        ServiceClient client;  // one run of a flow
        flow.push_back(Round(calls, [&] {
            return ok(CallService(client, ServiceOperation::CredentialInfo, world.settings, world.info, options));
        }));
    };
    for (int round = 0; round < rounds; ++round) {
        // Each goes first every other round, so that neither always follows the other.
        if (round % 2 == 0) {
            flowRound();
            floor.push_back(Round(calls, bareCall));
        } else {
            floor.push_back(Round(calls, bareCall));
            flowRound();
        }
    }
    // Last: its closed connections would weigh on whatever came after them.
    for (int round = 0; round < rounds; ++round)
        single.push_back(Round(calls, [&] {
            return ok(CallService(ServiceOperation::CredentialInfo, world.settings, world.info, options));
        }));
    const double floorMedian = Median(floor);
    std::printf("credentials/info, median of %d alternating rounds of %d calls\n", rounds, calls);
    std::printf("call pattern, calls of one flow: %.0f us a call, floor (one reused bare client) %.0f us, ratio %.2f\n",
                Median(flow) * 1e6, floorMedian * 1e6, Median(flow) / floorMedian);
    std::printf(
        "call pattern, a client each call: %.0f us a call, floor (one reused bare client) %.0f us, ratio %.2f\n",
        Median(single) * 1e6, floorMedian * 1e6, Median(single) / floorMedian);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kestrum::bench::RunReportingErrors(Run, argc, argv);
}
