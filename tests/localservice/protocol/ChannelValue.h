// The relying-party channel value as a client computes it, written here from the protocol so
// that the service's check is tested against an independent maker.
#pragma once

#include <ctime>
#include <string>

#include <openssl/evp.h>

#include "tests/support/localservice/LocalService.h"

namespace kestrum::test {

// "SSL2 " + base64(username:userpw:sig:stamp:signature), the stamp "<seconds>000".
std::string ChannelAuthorization(const RelyingPartyCredentials& rp, std::time_t now = std::time(nullptr));
// The same, signed with another key (or the bundle's key when key is null).
std::string ChannelAuthorizationSignedBy(const RelyingPartyCredentials& rp, EVP_PKEY* key, std::time_t now);
std::string BasicAuthorization(const std::string& userType, const std::string& user, const std::string& password);
std::string Base64(const std::string& bytes);

}  // namespace kestrum::test
