// bench-libs: kestrum_service kestrum_test_installation kestrum_test_localservice
// 1,000 credentials/info calls through the service call pattern against the local signing
// service, beside the same 1,000 requests made with a bare cpprestsdk client; prints the ratio.
// The call pattern builds a client, its configuration and the client description for every
// call and logs each reply, as the program does; the bare client reuses one connection.
#include <benchmark/benchmark.h>
#include <cpprest/http_client.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "service/ChannelAuthorization.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "tests/service/support/LocalServiceSettings.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/localservice/LocalService.h"

namespace {

constexpr int kCalls = 1000;
using Clock = std::chrono::steady_clock;

// The service, a signed-in user and the credentials/info context, made once.
struct World {
    TestInstallation installation;  // logs go to a throw-away data folder
    kestrum::test::LocalService service;
    ConfigData settings;
    RestClientContext info;

    World() : settings(LocalServiceSettings(service))
    {
        RestClientContext login = MakeRestClientContext(settings);
        login.user = u"an.nguyen";
        login.password = u"Demo@2024pw";
        login.channelAuthorization = BuildChannelAuthorization(settings);
        ServiceCallOptions quiet;
        quiet.waitNotice = false;
        const auto signIn = CallService(ServiceOperation::Login, settings, login, quiet);
        if (!signIn.HasReply() || signIn.response.error != 0 || signIn.response.accessToken.empty())
            throw std::runtime_error("sign-in at the local service failed");

        info = MakeRestClientContext(settings);
        info.accessToken = signIn.response.accessToken;
        info.credentialID = u"cred-an-signing-01";
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

double g_patternSeconds = 0;
double g_bareSeconds = 0;

void CallPattern(benchmark::State& state)
{
    World& world = TheWorld();
    ServiceCallOptions options;
    options.waitNotice = false;  // as the synchronisation's per-credential query
    int failures = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const auto result = CallService(ServiceOperation::CredentialInfo, world.settings, world.info, options);
        failures += !result.HasReply() || result.response.error != 0;
    }
    g_patternSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["failures"] = failures;
}

void BareClient(benchmark::State& state)
{
    World& world = TheWorld();
    const std::string authorization = "Bearer " + WideToUtf8(world.info.accessToken);
    const std::string body = world.info.BuildCredentialInfoBody().serialize();
    const std::string userAgent = WideToUtf8(BuildUserAgent());
    web::http::client::http_client client(world.service.ServiceUrl());
    int failures = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        web::http::http_request request(web::http::methods::POST);
        request.headers().set_content_type("application/json");
        request.headers().add("Authorization", authorization);
        request.headers().add("User-Agent", userAgent);
        request.set_request_uri("credentials/info");
        request.set_body(body, "application/json");
        const auto reply = client.request(request).get();
        const auto json = reply.extract_json().get();
        failures += reply.status_code() != 200 || !json.has_field("error") || json.at("error").as_integer() != 0;
    }
    g_bareSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["failures"] = failures;
}

BENCHMARK(CallPattern)->Iterations(kCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareClient)->Iterations(kCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_patternSeconds > 0 && g_bareSeconds > 0)
        std::printf("credentials/info x %d: call pattern %.3f s, bare client %.3f s, ratio %.2f\n", kCalls,
                    g_patternSeconds, g_bareSeconds, g_patternSeconds / g_bareSeconds);
    return 0;
}
