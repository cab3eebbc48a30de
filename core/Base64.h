#pragma once
// The four base64 routines (RFC 4648 alphabet) of the settings file, the language files, the
// notice files and the certificate code. Their edge behaviour (strict prefix decoding, 72
// character lines, lenient decoding) is part of those formats.
#include <optional>
#include <string>
#include <string_view>

// The 64 characters of the alphabet in their standard order.
inline constexpr std::string_view g_base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character's position in the alphabet, -1 when absent.
int Base64AlphabetIndex(char c);

// Base64 with "=" padding, no line breaks.
std::string Base64Encode(const void* bytes, size_t length);
inline std::string Base64Encode(std::string_view bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

// Decodes the longest well-formed prefix: stops at the end, at the first "=" or at the first
// character outside the alphabet; a final group of 2 or 3 characters gives 1 or 2 bytes, a
// single leftover character nothing. Never fails.
std::string Base64Decode(std::string_view text);

// Base64 with "=" padding and a line feed after every 72 characters and at the end of a
// non-empty last line; std::nullopt when the size cannot be represented.
std::optional<std::string> Base64EncodeBuffer(const void* bytes, size_t length);
inline std::optional<std::string> Base64EncodeBuffer(std::string_view bytes)
{
    return Base64EncodeBuffer(bytes.data(), bytes.size());
}

// Lenient decoder: skips every character that is neither in the alphabet nor "="; fails
// (std::nullopt) when the count of the others is 0 or not a multiple of 4, or a group has more
// than two "="; stops after the first group that ends with padding.
std::optional<std::string> Base64DecodeBuffer(const char* text, size_t length);
inline std::optional<std::string> Base64DecodeBuffer(std::string_view text)
{
    return Base64DecodeBuffer(text.data(), text.size());
}
