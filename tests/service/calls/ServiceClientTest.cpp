// The calls of one flow share one client and its connection, yet every call still goes where
// its own settings say, and a new flow sees a change of the trusted certificates.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "LocalServiceSuite.h"
#include "core/TextConversion.h"
#include "service/ServiceCall.h"
#include "service/ServiceClient.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/service/ChannelBundle.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"
#include "tests/support/wait/Eventually.h"

namespace {

using namespace std::chrono_literals;
using kestrum::test::Eventually;
using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;

// Every request gets the same 200 JSON reply without "Connection: close", so the client may keep
// the connection open for its next call.
std::string Answer(const RawRequest&)
{
    return LoopbackHttpServer::KeptAliveResponse(200, "application/json", "{\"error\":0}");
}

// Makes one credential-list call through the given client, so that a test can pass the same client
// to several calls in a row.
ServiceCallResult CallList(ServiceClient& client, const ConfigData& settings)
{
    return CallService(client, ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet());
}

// The service root the settings point at. Each call appends its operation path to it, e.g.
// "credentials/list", as the proxy check below expects.
std::string ServiceUrlOf(const LoopbackHttpServer& server)
{
    return server.BaseUrl() + "/rssp/v1/";
}

class ServiceClientTest : public testing::Test {
protected:
    SeamRecorder m_seams;
};

// One client, so one configuration (its proxy decision is logged when it is made) and
// connections kept for the next call.
TEST_F(ServiceClientTest, CallsOfOneFlowShareOneClient)
{
    // The server drops an idle connection only after the long wait limit, so one connection can
    // last across all ten calls.
    LoopbackHttpServer server(Answer, {.idleDrop = kestrum::test::kWaitLimit});
    const ConfigData settings = SettingsFor(ServiceUrlOf(server));
    const LogTail log;
    ServiceClient client;
    // Each of the ten calls must reach the server and have its 200 logged, while the proxy line
    // may appear only once.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(CallList(client, settings).HasReply()) << i;
    EXPECT_EQ(server.Requests().size(), 10u);
    EXPECT_EQ(log.Count("RESTful return {list}: 200"), 10u);
    EXPECT_EQ(log.Count("Do not connect through proxy"), 1u) << log.Text();
}

TEST_F(ServiceClientTest, EveryCallGoesWhereItsSettingsSay)
{
    LoopbackHttpServer first(Answer, {.idleDrop = kestrum::test::kWaitLimit});
    LoopbackHttpServer second(Answer, {.idleDrop = kestrum::test::kWaitLimit});
    LoopbackHttpServer proxy([](const RawRequest& request) { return LoopbackHttpServer::Forward(request); });
    const ConfigData toFirst = SettingsFor(ServiceUrlOf(first));
    const ConfigData toSecond = SettingsFor(ServiceUrlOf(second));
    // A copy of the second server's settings that differs only in going through the local proxy,
    // so the third call changes its route but not its target.
    ConfigData throughProxy = toSecond;
    throughProxy.proxy.enabled = true;
    throughProxy.proxy.auto_detect = false;
    throughProxy.proxy.proxy_host = u"127.0.0.1";
    throughProxy.proxy.proxy_port = proxy.Port();

    ServiceClient client;
    // Calls alternate target and route on one client. The first server gets calls 1 and 4, the
    // second server calls 2 and 3 (3 by way of the proxy), and the proxy gets exactly one.
    EXPECT_TRUE(CallList(client, toFirst).HasReply());
    EXPECT_TRUE(CallList(client, toSecond).HasReply());
    EXPECT_TRUE(CallList(client, throughProxy).HasReply());
    EXPECT_TRUE(CallList(client, toFirst).HasReply());
    EXPECT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(second.Requests().size(), 2u);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // Through a proxy, the request line carries the absolute URL, and that is how the proxy finds
    // the origin.
    EXPECT_EQ(proxy.Requests()[0].RequestLine(), "POST " + ServiceUrlOf(second) + "credentials/list HTTP/1.1");
}

// Servers drop idle connections; a call after a pause (here longer than the client's reuse
// time, so that the server could drop the connection meanwhile) takes a new one.
TEST_F(ServiceClientTest, CallAfterAPauseTakesANewConnection)
{
    // The client is given 20 ms and the server drops after 500 ms, so the wait below outlasts the
    // client's limit before the first connection is dropped.
    LoopbackHttpServer server(Answer, {.idleDrop = 500ms});
    const ConfigData settings = SettingsFor(ServiceUrlOf(server));
    ServiceClient client(std::chrono::milliseconds(20));
    EXPECT_TRUE(CallList(client, settings).HasReply());
    // Waiting until the server has dropped the first connection ensures that the next call cannot
    // reuse it.
    ASSERT_TRUE(Eventually([&] { return server.IdleDrops() == 1; }));
    const ServiceCallResult again = CallList(client, settings);
    EXPECT_TRUE(again.HasReply());
    EXPECT_EQ(again.httpStatus, 200);
    EXPECT_TRUE(m_seams.Boxes().empty());
    EXPECT_EQ(server.Requests().size(), 2u);
    // Two connections for two requests shows that the second call opened a new connection, and its
    // 200 shows that it did not fail on the dropped one.
    EXPECT_EQ(server.Connections(), 2);
}

class ServiceClientTrust : public LocalServiceSuite<true> {
protected:
    // Runs one whole flow with a fresh client while only the given file is trusted. SSL_CERT_DIR
    // points at a missing folder, so that no certificate folder adds trust. Both variables are
    // restored when the flow returns.
    ServiceCallOutcome Flow(const std::filesystem::path& trusted)
    {
        const ScopedEnv file("SSL_CERT_FILE", trusted.string());
        const ScopedEnv folder("SSL_CERT_DIR", "/nonexistent");
        const ConfigData settings = SettingsFor(m_service->ServiceUrl());
        ServiceClient client;
        return CallList(client, settings).outcome;
    }

    SeamRecorder m_seams;
    TempFolder m_folder;
};

// The flows go trusted, untrusted, then trusted again. The last call succeeds only if each new
// flow reads the trust settings anew, in both directions.
TEST_F(ServiceClientTrust, ChangeOfTrustedCertificatesReachesTheNextFlow)
{
    const auto serviceRoot = m_folder.Write("service-root.pem", m_service->TlsRootPem());
    // A certificate unrelated to the service's own authority, so it cannot vouch for the service.
    const auto stranger = m_folder.Write("stranger-root.pem", ChannelBundle::Make("12345678").certificatePem);
    EXPECT_EQ(Flow(serviceRoot), ServiceCallOutcome::Reply);
    EXPECT_EQ(Flow(stranger), ServiceCallOutcome::NoReply);
    EXPECT_EQ(Flow(serviceRoot), ServiceCallOutcome::Reply);
}

}  // namespace
