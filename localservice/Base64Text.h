// Base64 and hexadecimal helpers of the local service (RFC 4648 alphabet).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace localservice {

// Standard base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);

// Strict decoding: only the alphabet and trailing padding are allowed.
std::optional<std::string> Base64Decode(std::string_view text);

// Decoding that first drops every character outside the alphabet (line breaks, blanks).
std::optional<std::string> Base64DecodeLenient(std::string_view text);

// URL-safe base64 without padding (RFC 7636 code challenges, tokens).
std::string Base64UrlEncode(std::string_view bytes);

std::string HexUpper(std::string_view bytes);

// Cryptographically random bytes from OpenSSL.
std::string RandomBytes(std::size_t count);

// Random decimal digits, for one-time codes.
std::string RandomDigits(std::size_t count);

// Random URL-safe token text.
std::string RandomToken(std::size_t bytes = 32);

}  // namespace localservice
