#pragma once
// Settings aimed at a local signing service, with its relying party's channel credentials.
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "tests/support/localservice/LocalService.h"

inline ConfigData LocalServiceSettings(const kestrum::test::LocalService& service)
{
    ConfigData settings;
    settings.restAPI.service_url = Utf8ToWide(service.ServiceUrl());
    const auto& rp = service.RelyingParty();
    settings.restAPI.channel_code = rp.code;
    settings.restAPI.channel_username = rp.username;
    settings.restAPI.channel_userpw = rp.userPassword;
    settings.restAPI.channel_sig = rp.signature;
    settings.restAPI.channel_p12_data = rp.p12Base64;
    settings.restAPI.channel_p12_pw = rp.p12Password;
    settings.proxy.enabled = false;
    settings.langId = 1033;
    return settings;
}
