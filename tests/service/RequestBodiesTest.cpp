/*
 * Checks the JSON bodies that RestClientContext builds for each service operation against golden
 * cases, byte for byte in compact form with keys in alphabetical order. A parameterized suite
 * takes each golden::OperationCase, looks up its OperationDescription and applies the
 * description's member pointers to a filled context: buildBody gives the body and path gives the
 * endpoint. The other tests pin the size of the operation table and its out-of-range lookup. They
 * also pin the body rules for empty client info, single sign-on without a code, empty notification
 * texts and a default-constructed context.
 */
#include <gtest/gtest.h>

#include "core/TextConversion.h"
#include "tests/service/GoldenOperations.h"

namespace {

class OperationBodies : public testing::TestWithParam<golden::OperationCase> {};

TEST_P(OperationBodies, CompactSortedBytesAndPath)
{
    const auto& c = GetParam();
    const RestClientContext context = golden::FilledContext();
    const OperationDescription& description = DescribeOperation(c.operation);
    // The .* operator applies the description's pointers to this context: buildBody is a member
    // function yielding a JSON value, and path is a wide string member converted to UTF-8 before
    // the comparison.
    EXPECT_EQ((context.*description.buildBody)().serialize(), c.body);
    EXPECT_EQ(WideToUtf8(context.*description.path), c.path);
}

// Each case's name becomes its test name, so golden case names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(All, OperationBodies, testing::ValuesIn(golden::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OperationTable, CoversEveryOperationOnce)
{
    // The golden list holds exactly one case per operation. One past the last operation,
    // kServiceOperationCount itself, must throw std::out_of_range from DescribeOperation.
    EXPECT_EQ(golden::Cases().size(), static_cast<std::size_t>(kServiceOperationCount));
    EXPECT_THROW(DescribeOperation(static_cast<ServiceOperation>(kServiceOperationCount)), std::out_of_range);
}

TEST(RequestBodies, ClientInfoIsNullWithoutAnyMember)
{
    RestClientContext context = golden::FilledContext();
    // With no member filled, clientInfo serializes as null, not as an empty object.
    context.clientInfo = {};
    EXPECT_EQ(context.BuildLoginBody().serialize(),
              "{\"clientInfo\":null,\"lang\":\"EN\",\"profile\":\"rssp-119.432-v2.0\",\"relyingParty\":\"RP_CODE\","
              "\"rememberMe\":true}");
}

TEST(RequestBodies, ClientInfoListsEveryFilledMemberSorted)
{
    ClientInfo info;
    info.imei = u"imei-1";
    info.iccid = u"iccid-1";
    EXPECT_EQ(info.ToJson().serialize(), "{\"iccid\":\"iccid-1\",\"imei\":\"imei-1\"}");
}

TEST(RequestBodies, SingleSignOnWithoutCodeSendsTokenAndType)
{
    RestClientContext context = golden::FilledContext();
    // With ssoCode empty, the body carries token and tokenType next to redirectUri and state.
    context.ssoCode.clear();
    EXPECT_EQ(context.BuildLoginSsoBody().serialize(),
              "{\"clientInfo\":{\"macAddr\":\"02FC00000001\"},\"lang\":\"EN\",\"profile\":\"rssp-119.432-v2.0\","
              "\"redirectUri\":\"http://localhost:8888\",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true,"
              "\"state\":\"state-7\",\"token\":\"sso-tok\",\"tokenType\":\"sso-type\"}");
    const auto approval = context.BuildWenmoLoginSsoBody();
    const auto& members = approval.as_object();
    // In the approval variant, wenmoNotification must be the last member in the object's order,
    // and token must still be present.
    EXPECT_EQ((members.end() - 1)->first, "wenmoNotification");
    EXPECT_TRUE(approval.has_field("token"));
}

TEST(RequestBodies, RequestStepsLeaveOutEmptyNotificationTexts)
{
    RestClientContext context = golden::FilledContext();
    context.notificationSubject.clear();
    context.notificationTemplate.clear();
    // Each of these five request-step bodies drops both notification keys when their texts are
    // empty, and still sets requestType to "request".
    for (const auto& body : {context.BuildResetPasswordRequestBody(), context.BuildChangeEmailStep1Body(),
                             context.BuildResetPassphraseRequestBody(), context.BuildCredentialEmailRequestBody(),
                             context.BuildCredentialPhoneRequestBody()}) {
        EXPECT_FALSE(body.has_field("notificationSubject")) << body.serialize();
        EXPECT_FALSE(body.has_field("notificationTemplate")) << body.serialize();
        EXPECT_EQ(body.at("requestType").as_string(), "request");
    }
    // Each notification key is left out on its own: a template without a subject sends only the
    // template.
    context.notificationTemplate = u"only template";
    const auto body = context.BuildChangeEmailStep1Body();
    EXPECT_FALSE(body.has_field("notificationSubject"));
    EXPECT_EQ(body.at("notificationTemplate").as_string(), "only template");
}

TEST(RequestBodies, DefaultsOfAFreshContext)
{
    const RestClientContext context;
    EXPECT_EQ(context.BuildCredentialListBody().serialize(),
              "{\"lang\":\"VN\",\"profile\":\"rssp-119.432-v2.0\",\"searchConditions\":{\"certificatePurpose\":"
              "\"SIGNATURE\",\"certificateStatus\":\"GOOD\"}}");
    EXPECT_EQ(context.BuildPreLoginBody().serialize(),
              "{\"lang\":\"VN\",\"profile\":\"rssp-119.432-v2.0\",\"relyingParty\":\"EXTERNAL_RP\",\"user\":\"\","
              "\"userType\":\"USERNAME\"}");
    // Serialized alone, tokenType is 0 without quotes, so a fresh context sends it as a JSON
    // number.
    EXPECT_EQ(context.BuildRevokeBody().at("tokenType").serialize(), "0");
    // The default hashes value is 64 characters, all hexadecimal digits.
    EXPECT_EQ(context.hashes.size(), 64u);
    EXPECT_EQ(context.hashes.find_first_not_of(u"0123456789abcdefABCDEF"), std::u16string::npos);
}

}  // namespace
