#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/pkcs12.h>

#include "core/ConfigData.h"

// The relying-party channel value: base64 of
// channel_username:channel_userpw:channel_sig:stamp:signature, where the signature is the
// RSA-SHA1 signature of the first four fields concatenated, made with the key of the
// channel_p12_data bundle. Empty on any failure.
std::string BuildChannelAuthorization(const ConfigData& settings);

// The same at a given time (seconds since 1970), so that tests can pin the stamp.
std::string BuildChannelAuthorizationAt(const ConfigData& settings, std::time_t now);

// RSA PKCS#1 v1.5 signature over SHA-1 of data with the bundle's private key, as base64
// with a line feed after every 72 characters and after the last line. nullopt on failure
// (wrong password, no RSA key), after a log line.
std::optional<std::string> SignWithChannelKey(PKCS12* bundle, const char* password, std::string_view data);
