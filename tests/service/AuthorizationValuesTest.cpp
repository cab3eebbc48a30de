/*
 * Checks how RestClientContext turns its token, user and channel fields into Authorization header
 * texts, and which language tag SetLanguage stores for a given id.
 */
#include <gtest/gtest.h>

#include "service/RestClientContext.h"

namespace {

TEST(AuthorizationValues, BearerKeepsTheBlankWithAnEmptyToken)
{
    RestClientContext context;
    // A fresh context uses Bearer as the token type with an empty access token, and the blank
    // after the type is still kept.
    EXPECT_EQ(context.AuthorizationValue(), u"Bearer ");
    context.tokenType = u"MAC";
    context.accessToken = u"tok";
    EXPECT_EQ(context.AuthorizationValue(), u"MAC tok");
    // AuthorizationValue also leaves its result in authorizationText.
    EXPECT_EQ(context.authorizationText, u"MAC tok");
}

TEST(AuthorizationValues, RefreshUsesTheRefreshToken)
{
    RestClientContext context;
    context.accessToken = u"access";
    context.refreshToken = u"refresh";
    // The default Bearer type is followed by the refresh token, not the access token.
    EXPECT_EQ(context.RefreshAuthorizationValue(), u"Bearer refresh");
    EXPECT_EQ(context.authorizationText, u"Bearer refresh");
}

TEST(AuthorizationValues, BasicEncodesUserTypeUserAndPasswordAsUtf8)
{
    RestClientContext context;
    context.user = u"bob";
    // "USERNAME:bob:"
    EXPECT_EQ(context.BasicAuthorizationValue(), u"Basic VVNFUk5BTUU6Ym9iOg==");
    context.userType = u"PERSONAL-ID";
    context.user = u"Nguyễn";
    context.password = u"pässword";
    // The user and password hold non-ASCII letters, which are turned into UTF-8 before the base64
    // step.
    EXPECT_EQ(context.BasicAuthorizationValue(), u"Basic UEVSU09OQUwtSUQ6Tmd1eeG7hW46cMOkc3N3b3Jk");
    EXPECT_EQ(context.authorizationText, u"Basic UEVSU09OQUwtSUQ6Tmd1eeG7hW46cMOkc3N3b3Jk");
}

TEST(AuthorizationValues, ChannelFormIsSsl2AndTheValue)
{
    RestClientContext context;
    // An empty channelAuthorization still yields the SSL2 prefix with its blank.
    EXPECT_EQ(context.ChannelAuthorizationValue(), u"SSL2 ");
    context.channelAuthorization = "YWJj";
    EXPECT_EQ(context.ChannelAuthorizationValue(), u"SSL2 YWJj");
}

TEST(ClientContext, LanguageTagIsEnglishOnlyFor1033)
{
    RestClientContext context;
    for (const int id : {1066, 0, -1, 1034, 9999}) {
        // Resetting to 1033 first shows that each other id replaces EN, rather than only leaving
        // an earlier tag in place.
        context.SetLanguage(1033);
        context.SetLanguage(id);
        EXPECT_EQ(context.lang, u"VN") << id;
    }
    context.SetLanguage(1033);
    EXPECT_EQ(context.lang, u"EN");
}

}  // namespace
