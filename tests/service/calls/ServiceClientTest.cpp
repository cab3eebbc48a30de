// The calls of one flow share one client and its connection, yet every call still goes where
// its own settings say, and a new flow sees a change of the trusted certificates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

#include "ChannelBundle.h"
#include "LocalServiceSuite.h"
#include "LogTail.h"
#include "LoopbackHttpServer.h"
#include "ScopedEnv.h"
#include "ServiceTestSupport.h"
#include "core/TextConversion.h"
#include "service/ServiceCall.h"
#include "service/ServiceClient.h"

namespace {

ServiceCallOptions Quiet()
{
    ServiceCallOptions options;
    options.waitNotice = false;
    options.showFailure = false;
    return options;
}

std::string Answer(const RawRequest&)
{
    return LoopbackHttpServer::KeptAliveResponse(200, "application/json", "{\"error\":0}");
}

ServiceCallResult CallList(ServiceClient& client, const ConfigData& settings)
{
    return CallService(client, ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet());
}

std::string ServiceUrlOf(const LoopbackHttpServer& server)
{
    return server.BaseUrl() + "/rssp/v1/";
}

// Waits for a condition, with a cap that only a badly loaded machine reaches.
template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

class ServiceClientTest : public testing::Test {
protected:
    SeamRecorder m_seams;
};

// One client, so one configuration (its proxy decision is logged when it is made) and
// connections kept for the next call.
TEST_F(ServiceClientTest, CallsOfOneFlowShareOneClient)
{
    LoopbackHttpServer server(Answer, LoopbackHttpServer::KeepAlive{});
    const ConfigData settings = SettingsFor(ServiceUrlOf(server));
    const LogTail log;
    ServiceClient client;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(CallList(client, settings).HasReply()) << i;
    EXPECT_EQ(server.Requests().size(), 10u);
    EXPECT_EQ(log.Count("RESTful return {list}: 200"), 10u);
    EXPECT_EQ(log.Count("Do not connect through proxy"), 1u) << log.Text();
}

TEST_F(ServiceClientTest, EveryCallGoesWhereItsSettingsSay)
{
    LoopbackHttpServer first(Answer, LoopbackHttpServer::KeepAlive{});
    LoopbackHttpServer second(Answer, LoopbackHttpServer::KeepAlive{});
    LoopbackHttpServer proxy([](const RawRequest& request) { return LoopbackHttpServer::Forward(request); });
    const ConfigData toFirst = SettingsFor(ServiceUrlOf(first));
    const ConfigData toSecond = SettingsFor(ServiceUrlOf(second));
    ConfigData throughProxy = toSecond;
    throughProxy.proxy.enabled = true;
    throughProxy.proxy.auto_detect = false;
    throughProxy.proxy.proxy_host = u"127.0.0.1";
    throughProxy.proxy.proxy_port = proxy.Port();

    ServiceClient client;
    EXPECT_TRUE(CallList(client, toFirst).HasReply());
    EXPECT_TRUE(CallList(client, toSecond).HasReply());
    EXPECT_TRUE(CallList(client, throughProxy).HasReply());
    EXPECT_TRUE(CallList(client, toFirst).HasReply());
    EXPECT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(second.Requests().size(), 2u);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].RequestLine(), "POST " + ServiceUrlOf(second) + "credentials/list HTTP/1.1");
}

// Servers drop idle connections; a call after a pause (here longer than the client's reuse
// time, so that the server could drop the connection meanwhile) takes a new one.
TEST_F(ServiceClientTest, CallAfterAPauseTakesANewConnection)
{
    LoopbackHttpServer server(Answer, LoopbackHttpServer::KeepAlive{.idleDropMs = 500});
    const ConfigData settings = SettingsFor(ServiceUrlOf(server));
    ServiceClient client(std::chrono::milliseconds(20));
    EXPECT_TRUE(CallList(client, settings).HasReply());
    ASSERT_TRUE(WaitFor([&] { return server.IdleDrops() == 1; }));
    const ServiceCallResult again = CallList(client, settings);
    EXPECT_TRUE(again.HasReply());
    EXPECT_EQ(again.httpStatus, 200);
    EXPECT_TRUE(m_seams.Boxes().empty());
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 2);
}

class ServiceClientTrust : public LocalServiceSuite<true> {
protected:
    static std::filesystem::path WritePem(const std::string& name, const std::string& pem)
    {
        const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".pem");
        std::ofstream(path, std::ios::binary) << pem;
        return path;
    }

    ServiceCallOutcome Flow(const std::filesystem::path& trusted)
    {
        const ScopedEnv file("SSL_CERT_FILE", trusted.string());
        const ScopedEnv folder("SSL_CERT_DIR", "/nonexistent");
        const ConfigData settings = SettingsFor(m_service->ServiceUrl());
        ServiceClient client;
        return CallList(client, settings).outcome;
    }

    SeamRecorder m_seams;
};

TEST_F(ServiceClientTrust, ChangeOfTrustedCertificatesReachesTheNextFlow)
{
    const auto serviceRoot = WritePem("service-root", m_service->TlsRootPem());
    const auto stranger = WritePem("stranger-root", ChannelBundle::Make("12345678").certificatePem);
    EXPECT_EQ(Flow(serviceRoot), ServiceCallOutcome::Reply);
    EXPECT_EQ(Flow(stranger), ServiceCallOutcome::NoReply);
    EXPECT_EQ(Flow(serviceRoot), ServiceCallOutcome::Reply);
    std::filesystem::remove(serviceRoot);
    std::filesystem::remove(stranger);
}

}  // namespace
