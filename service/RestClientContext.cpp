/*
 * Builds the Authorization header values of a request from the token and credential fields of a
 * RestClientContext, and sets its language code. Each builder overwrites authorizationText, so the
 * field holds only the last value built; for example, tokenType "Bearer" and accessToken "abc"
 * give "Bearer abc".
 */
#include "service/RestClientContext.h"

#include "core/Base64.h"
#include "service/JsonText.h"

RestClientContext g_approvalRestClient;

void RestClientContext::SetLanguage(int langId)
{
    lang = langId == 1033 ? u"EN" : u"VN";
}

std::u16string RestClientContext::AuthorizationValue()
{
    authorizationText = tokenType + u" " + accessToken;
    return authorizationText;
}

std::u16string RestClientContext::RefreshAuthorizationValue()
{
    authorizationText = tokenType + u" " + refreshToken;
    return authorizationText;
}

std::u16string RestClientContext::BasicAuthorizationValue()
{
    // Each field is converted on its own, then joined: the user type comes first.
    const std::string credentials = WideToUtf8(userType) + ":" + WideToUtf8(user) + ":" + WideToUtf8(password);
    authorizationText = u"Basic " + Utf8ToWide(Base64Encode(credentials));
    return authorizationText;
}

std::u16string RestClientContext::ChannelAuthorizationValue()
{
    // channelAuthorization is a narrow string, converted from UTF-8 before it follows the "SSL2 "
    // prefix.
    authorizationText = u"SSL2 " + Utf8ToWide(channelAuthorization);
    return authorizationText;
}
