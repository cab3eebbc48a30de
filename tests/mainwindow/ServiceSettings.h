#pragma once
// Settings that point the program at a running local signing service with its relying party.
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "tests/localservice/protocol/ProtocolClient.h"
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

// Saves settings holding a sign-in of `user` made a moment ago and valid without limit, as the
// login dialog leaves them, so that a main window's first display goes straight to the
// synchronisation. False when the service refused the sign-in.
inline bool SaveFreshSignIn(const kestrum::test::LocalService& service, const std::string& user = "an.nguyen") {
  kestrum::test::ProtocolClient client(service);
  const web::json::value reply = client.SignIn(user, "Demo@2024pw");
  if (!reply.has_string_field("accessToken") || !reply.has_string_field("refreshToken")) return false;
  ConfigData start = ServiceSettings(service);
  start.restAPI.accessToken = Utf8ToWide(reply.at("accessToken").as_string());
  start.restAPI.refreshToken = Utf8ToWide(reply.at("refreshToken").as_string());
  start.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
  start.restAPI.lifeTime = 3600;
  start.cache.requireLogin = false;
  start.cache.owner_timeCache = -1;  // no sign-in limit
  return start.Save();
}
