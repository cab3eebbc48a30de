/*
 * Implements the flow fixture. Each suite gets one LocalService and one parsed copy of its demo
 * data. Before each test, the provider probe is reset and the service's script, data and request
 * log are cleared. SignedIn performs a real login against the service and writes the resulting
 * session to the settings file, so the flows under test start from the file. Script queues one
 * canned reply for a named operation, and TimestampSecondsAgo builds sign-in times in the
 * settings' format.
 */
#include "FlowTestSupport.h"
#include "tests/support/settings/LocalServiceSettings.h"

#include "core/TextConversion.h"
#include "credentials/RemoteKeyProvider.h"
#include "service/ChannelAuthorization.h"
#include "service/ServiceCall.h"

#include <ctime>
#include <fstream>
#include <sstream>

using web::json::value;

kestrum::test::LocalService* FlowTest::m_service = nullptr;
value* FlowTest::m_demoData = nullptr;

void FlowTest::SetUpTestSuite()
{
    // The base suite set-up must run first because it creates the PKI; tear-down undoes everything
    // in the reverse order.
    CredentialsTest::SetUpTestSuite();
    m_service = new kestrum::test::LocalService;
    // The demo data is parsed once and reloaded from this copy before each test, so changes one
    // test makes at the service do not reach the next.
    m_demoData = new value(kestrum::test::LocalService::DemoData());
}

void FlowTest::TearDownTestSuite()
{
    delete m_service;
    m_service = nullptr;
    delete m_demoData;
    m_demoData = nullptr;
    CredentialsTest::TearDownTestSuite();
}

FlowTest::FlowTest()
{
    // The probe is reset on construction and again in the destructor, so no probe result carries
    // over between tests.
    ResetProviderProbeForTesting();
    m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    // The order matters: replies are cleared, data is reloaded, then requests are cleared. A
    // test's Requests() then shows only what the test itself caused.
    m_service->ClearScript();
    m_service->LoadData(*m_demoData);
    m_service->ClearRequests();
}

FlowTest::~FlowTest()
{
    ResetProviderProbeForTesting();
}

ConfigData FlowTest::ServiceSettings() const
{
    return LocalServiceSettings(*m_service);
}

ConfigData FlowTest::SignedIn(const std::string& user, std::int32_t lifeTime)
{
    ConfigData settings = ServiceSettings();
    RestClientContext context = MakeRestClientContext(settings);
    context.user = Utf8ToWide(user);
    context.password = u"Demo@2024pw";
    context.channelAuthorization = BuildChannelAuthorization(settings);
    ServiceCallOptions quiet;
    // The login runs without a wait notice, so signing in adds no notice events to the seam
    // recorder.
    quiet.waitNotice = false;
    const ServiceCallResult result = CallService(ServiceOperation::Login, settings, context, quiet);
    EXPECT_TRUE(result.HasReply());
    EXPECT_EQ(result.response.error, 0) << WideToUtf8(result.response.errorDescription);
    EXPECT_FALSE(result.response.accessToken.empty());
    settings.restAPI.accessToken = result.response.accessToken;
    settings.restAPI.refreshToken = result.response.refreshToken;
    settings.restAPI.lifeTime = lifeTime;
    // The session counts as signed in now. With requireLogin off and owner_timeCache at -1, later
    // checks apply no sign-in limit.
    settings.restAPI.loginedTime = TimestampSecondsAgo(0);
    settings.restAPI.owner_fullname = result.response.ownerInfo.fullName;
    settings.cache.requireLogin = false;
    settings.cache.owner_timeCache = -1;
    EXPECT_TRUE(settings.Save());
    // The login just made is dropped from the log, so a test's request counts start at zero.
    m_service->ClearRequests();
    return settings;
}

ConfigData FlowTest::Saved() const
{
    ConfigData settings;
    EXPECT_TRUE(settings.LoadFromFile());
    return settings;
}

std::string FlowTest::SavedJson() const
{
    return m_installation.ReadSettingsJson().value_or("");
}

void FlowTest::Script(const std::string& operation, int status, const std::string& body, const std::string& contentType)
{
    kestrum::test::ScriptedReply reply;
    reply.operation = operation;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    m_service->QueueReply(reply);
}

std::u16string TimestampSecondsAgo(long long secondsAgo)
{
    const std::time_t at = std::time(nullptr) - secondsAgo;
    std::tm local{};
    // Converts with localtime_r, so the stamp is local time. A negative secondsAgo gives a time in
    // the future. The format yields 14 digits: year, month, day, hour, minute and second, with no
    // separators.
    localtime_r(&at, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return Utf8ToWide(std::string(text, length));
}
