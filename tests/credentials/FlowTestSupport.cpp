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

kestrum::test::LocalService* FlowTest::service_ = nullptr;
value* FlowTest::demoData_ = nullptr;

void FlowTest::SetUpTestSuite()
{
    CredentialsTest::SetUpTestSuite();
    service_ = new kestrum::test::LocalService;
    std::ifstream in(kestrum::test::LocalService::DemoDataFile());
    std::stringstream text;
    text << in.rdbuf();
    demoData_ = new value(value::parse(text.str()));
}

void FlowTest::TearDownTestSuite()
{
    delete service_;
    service_ = nullptr;
    delete demoData_;
    demoData_ = nullptr;
    CredentialsTest::TearDownTestSuite();
}

FlowTest::FlowTest()
{
    ResetProviderProbeForTesting();
    installation_.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    service_->ClearScript();
    service_->LoadData(*demoData_);
    service_->ClearRequests();
}

FlowTest::~FlowTest()
{
    ResetProviderProbeForTesting();
}

ConfigData FlowTest::ServiceSettings() const
{
    return LocalServiceSettings(*service_);
}

ConfigData FlowTest::SignedIn(const std::string& user, std::int32_t lifeTime)
{
    ConfigData settings = ServiceSettings();
    RestClientContext context = MakeRestClientContext(settings);
    context.user = Utf8ToWide(user);
    context.password = u"Demo@2024pw";
    context.channelAuthorization = BuildChannelAuthorization(settings);
    ServiceCallOptions quiet;
    quiet.waitNotice = false;
    const ServiceCallResult result = CallService(ServiceOperation::Login, settings, context, quiet);
    EXPECT_TRUE(result.HasReply());
    EXPECT_EQ(result.response.error, 0) << WideToUtf8(result.response.errorDescription);
    EXPECT_FALSE(result.response.accessToken.empty());
    settings.restAPI.accessToken = result.response.accessToken;
    settings.restAPI.refreshToken = result.response.refreshToken;
    settings.restAPI.lifeTime = lifeTime;
    settings.restAPI.loginedTime = TimestampSecondsAgo(0);
    settings.restAPI.owner_fullname = result.response.ownerInfo.fullName;
    settings.cache.requireLogin = false;
    settings.cache.owner_timeCache = -1;
    EXPECT_TRUE(settings.Save());
    service_->ClearRequests();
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
    return installation_.ReadSettingsJson().value_or("");
}

void FlowTest::Script(const std::string& operation, int status, const std::string& body,
                      const std::string& contentType)
{
    kestrum::test::ScriptedReply reply;
    reply.operation = operation;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    service_->QueueReply(reply);
}

std::u16string TimestampSecondsAgo(long long secondsAgo)
{
    const std::time_t at = std::time(nullptr) - secondsAgo;
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return Utf8ToWide(std::string(text, length));
}
