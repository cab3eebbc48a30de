/*
 * Signs in at the local test service with one Login call and returns that service's settings
 * carrying the new session's tokens.
 */
#include "bench/support/SignedIn.h"

#include <stdexcept>

#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "service/ChannelAuthorization.h"
#include "service/ServiceCall.h"
#include "tests/support/settings/LocalServiceSettings.h"

namespace kestrum::bench {

ConfigData SignedIn(const kestrum::test::LocalService& service, const std::u16string& user,
                    const std::u16string& password)
{
    ConfigData settings = LocalServiceSettings(service);
    RestClientContext login = MakeRestClientContext(settings);
    login.user = user;
    login.password = password;
    login.channelAuthorization = BuildChannelAuthorization(settings);
    ServiceCallOptions quiet;
    quiet.waitNotice = false;
    const auto reply = CallService(ServiceOperation::Login, settings, login, quiet);
    // No reply, a nonzero error code or an empty access token each count as a refusal.
    if (!reply.HasReply() || reply.response.error != 0 || reply.response.accessToken.empty())
        throw std::runtime_error("sign-in at the local service failed");
    settings.restAPI.accessToken = reply.response.accessToken;
    settings.restAPI.refreshToken = reply.response.refreshToken;
    // A lifetime of 3600 is counted from a login time of now.
    settings.restAPI.lifeTime = 3600;
    settings.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
    settings.cache.requireLogin = false;
    settings.cache.owner_timeCache = -1;
    return settings;
}

}  // namespace kestrum::bench
