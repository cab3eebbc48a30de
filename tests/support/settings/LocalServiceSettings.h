#pragma once
// Settings aimed at a signing service: in English, without a proxy, and for the local service
// with its relying party's channel credentials.
#include <string>

#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/localservice/LocalService.h"

// Settings that reach serviceUrl directly, in English (no channel credentials).
inline ConfigData SettingsFor(const std::string& serviceUrl)
{
    ConfigData settings;
    settings.restAPI.service_url = Utf8ToWide(serviceUrl);
    settings.proxy.enabled = false;
    settings.langId = 1033;
    return settings;
}

inline ConfigData LocalServiceSettings(const kestrum::test::LocalService& service)
{
    ConfigData settings = SettingsFor(service.ServiceUrl());
    const auto& rp = service.RelyingParty();
    settings.restAPI.channel_code = rp.code;
    settings.restAPI.channel_username = rp.username;
    settings.restAPI.channel_userpw = rp.userPassword;
    settings.restAPI.channel_sig = rp.signature;
    settings.restAPI.channel_p12_data = rp.p12Base64;
    settings.restAPI.channel_p12_pw = rp.p12Password;
    return settings;
}

// Saves settings holding a sign-in of `user` made a moment ago and valid without limit, as the
// login dialog leaves them, so that a main window's first display goes straight to the
// synchronisation. False when the service refused the sign-in or the save failed. The test
// program links kestrum_test_localservice_protocol.
inline bool SaveFreshSignIn(const kestrum::test::LocalService& service, const std::string& user = "an.nguyen")
{
    kestrum::test::ProtocolClient client(service);
    const web::json::value reply = client.SignIn(user, "Demo@2024pw");
    if (!reply.has_string_field("accessToken") || !reply.has_string_field("refreshToken"))
        return false;
    ConfigData start = LocalServiceSettings(service);
    start.restAPI.accessToken = Utf8ToWide(reply.at("accessToken").as_string());
    start.restAPI.refreshToken = Utf8ToWide(reply.at("refreshToken").as_string());
    start.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
    start.restAPI.lifeTime = 3600;
    start.cache.requireLogin = false;
    start.cache.owner_timeCache = -1;  // no sign-in limit
    return start.Save();
}
