#pragma once
// Settings that point the program at a running local signing service with its relying party.
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "tests/support/localservice/LocalService.h"

inline ConfigData ServiceSettings(const kestrum::test::LocalService& service) {
  ConfigData config;
  config.restAPI.service_url = Utf8ToWide(service.ServiceUrl());
  const auto& rp = service.RelyingParty();
  config.restAPI.channel_code = rp.code;
  config.restAPI.channel_username = rp.username;
  config.restAPI.channel_userpw = rp.userPassword;
  config.restAPI.channel_sig = rp.signature;
  config.restAPI.channel_p12_data = rp.p12Base64;
  config.restAPI.channel_p12_pw = rp.p12Password;
  return config;
}
