// How requests travel: through a manual or detected proxy, and over HTTPS trusted through
// the local service's own certificate authority.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "LocalServiceSuite.h"
#include "service/ServiceCall.h"
#include "tests/support/env/ProxyVariables.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/service/ChannelBundle.h"
#include "tests/support/service/LogTail.h"
#include "tests/support/service/ServiceTestSupport.h"

namespace {

using kestrum::test::LocalService;
using kestrum::test::LoopbackHttpServer;
using kestrum::test::RawRequest;

class ProxyTransport : public LocalServiceSuite<> {
protected:
    // Each test starts with no requests recorded at the service, because the counts below expect
    // exactly one.
    void SetUp() override { m_service->ClearRequests(); }

    // A forwarding proxy that records each request it relays before passing it on.
    LoopbackHttpServer m_proxy{[](const RawRequest& request) { return LoopbackHttpServer::Forward(request); }};
    SeamRecorder m_seams;

    // A call whose settings say to detect the proxy, with only `variables` of the proxy variables set.
    static ServiceCallResult CallDetecting(const std::map<std::string, std::string>& variables)
    {
        // Queues the service's reply for the list path first, so the call has an answer whichever
        // way it arrives.
        m_service->QueueReply({"credentials/list", 200, "application/json", "{\"error\":0}", 0});
        // Sets only the given proxy variables until this call returns. The settings below leave
        // the choice of proxy to detection.
        const ProxyVariables proxy(variables);
        ConfigData settings = SettingsFor(m_service->ServiceUrl());
        settings.proxy.enabled = true;
        settings.proxy.auto_detect = true;
        return CallService(ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet());
    }

    // Checks that exactly one request went through the proxy in absolute form, that the service
    // received it with the same body, and that no proxy credentials went along.
    void ExpectRelayed(const ServiceCallResult& result)
    {
        EXPECT_TRUE(result.HasReply());
        const auto relayed = m_proxy.Requests();
        ASSERT_EQ(relayed.size(), 1u);
        EXPECT_EQ(relayed[0].RequestLine(), "POST " + m_service->BaseUrl() + "/rssp/v1/credentials/list HTTP/1.1");
        const auto received = m_service->RequestsTo("credentials/list");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].body, relayed[0].body);
        // The proxy never answers 407, and no Proxy-Authorization header may reach it, even when
        // the settings hold a user and a password as in the manual test.
        EXPECT_TRUE(relayed[0].HeaderValues("Proxy-Authorization").empty());
    }
};

TEST_F(ProxyTransport, ManualProxyCarriesTheRequest)
{
    m_service->QueueReply({"credentials/list", 200, "application/json", "{\"error\":0}", 0});
    ConfigData settings = SettingsFor(m_service->ServiceUrl());
    settings.proxy.enabled = true;
    settings.proxy.auto_detect = false;
    settings.proxy.proxy_host = u"127.0.0.1";
    settings.proxy.proxy_port = m_proxy.Port();
    // Credentials are set so that the check in ExpectRelayed shows they are not sent when no one
    // asks for them.
    settings.proxy.proxy_userid = u"proxy-user";
    settings.proxy.proxy_passwd = u"proxy-secret";
    ExpectRelayed(CallService(ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet()));
}

TEST_F(ProxyTransport, DetectedProxyCarriesTheRequest)
{
    // Only http_proxy is set, and it points at the loopback proxy.
    ExpectRelayed(CallDetecting({{"http_proxy", "http://127.0.0.1:" + std::to_string(m_proxy.Port())}}));
}

TEST_F(ProxyTransport, DetectedSocksProxyIsPassedOverAndTheCallGoesDirect)
{
    // A SOCKS proxy is detected but passed over. The port belongs to the HTTP proxy, which sees
    // nothing, while the service gets the one request directly.
    const auto result = CallDetecting({{"all_proxy", "socks5://127.0.0.1:" + std::to_string(m_proxy.Port())}});
    EXPECT_TRUE(result.HasReply());
    EXPECT_TRUE(m_proxy.Requests().empty());
    EXPECT_EQ(m_service->RequestsTo("credentials/list").size(), 1u);
}

TEST_F(ProxyTransport, DetectedIpv6ProxyCarriesTheRequest)
{
    // The proxy on ::1 is made here rather than as a fixture member, so a host without an IPv6
    // loopback skips this test instead of failing every test in the fixture.
    std::unique_ptr<LoopbackHttpServer> proxy6;
    try {
        proxy6 = std::make_unique<LoopbackHttpServer>(
            [](const RawRequest& request) { return LoopbackHttpServer::Forward(request); },
            LoopbackHttpServer::Options{.address = "::1"});
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback address here";
    }
    // The IPv6 address is bracketed in the URL, as URL syntax requires because of its colons.
    const auto result = CallDetecting({{"http_proxy", "http://[::1]:" + std::to_string(proxy6->Port())}});
    EXPECT_TRUE(result.HasReply());
    ASSERT_EQ(proxy6->Requests().size(), 1u);
    // The origin is still the IPv4 service; only the hop to the proxy uses IPv6.
    EXPECT_EQ(proxy6->Requests()[0].RequestLine(),
              "POST " + m_service->BaseUrl() + "/rssp/v1/credentials/list HTTP/1.1");
}

class HttpsTransport : public LocalServiceSuite<true> {
protected:
    SeamRecorder m_seams;
    TempFolder m_folder;
};

TEST_F(HttpsTransport, TrustedThroughTheServiceAuthority)
{
    // Confirms that this suite's service speaks HTTPS; otherwise the test would pass without any
    // certificate check.
    ASSERT_EQ(m_service->ServiceUrl().rfind("https://", 0), 0u);
    const auto bundle = m_folder.Write("service-root.pem", m_service->TlsRootPem());
    // Trust comes from the service's own root certificate, written to a file. The variable is
    // restored when the test ends.
    const ScopedEnv trust("SSL_CERT_FILE", bundle.string());
    m_service->QueueReply({"credentials/list", 200, "application/json", "{\"error\":0}", 0});
    const ConfigData settings = SettingsFor(m_service->ServiceUrl());
    const auto result =
        CallService(ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet());
    EXPECT_TRUE(result.HasReply());
    EXPECT_EQ(result.httpStatus, 200);
}

TEST_F(HttpsTransport, UntrustedCertificateFails)
{
    // Cleared so that the last check sees only what this test sent.
    m_service->ClearRequests();
    const ChannelBundle stranger = ChannelBundle::Make("12345678");
    const auto bundle = m_folder.Write("other-root.pem", stranger.certificatePem);
    const ScopedEnv trust("SSL_CERT_FILE", bundle.string());
    // With the folder pointing at a missing path, only the stranger's file is trusted, so the
    // handshake must fail.
    const ScopedEnv trustDir("SSL_CERT_DIR", "/nonexistent");
    const LogTail log;
    const ConfigData settings = SettingsFor(m_service->ServiceUrl());
    const auto result =
        CallService(ServiceOperation::CredentialList, settings, MakeRestClientContext(settings), Quiet());
    // A failed handshake gives no reply and a status of 0. The client logs the exception, and the
    // service never sees the request because the call fails before any HTTP is sent.
    EXPECT_EQ(result.outcome, ServiceCallOutcome::NoReply);
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_TRUE(log.Contains("http_exception: ")) << log.Text();
    EXPECT_TRUE(m_service->RequestsTo("credentials/list").empty());
}

}  // namespace
