#pragma once
// The error words of the certificate and provider code (Windows HRESULT values, unsigned 32-bit),
// kept so that log lines and decisions read as the provider interface defines them, and the
// system's message text for each.

#include <cstdint>
#include <string>

inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;              // undecodable input
inline constexpr std::uint32_t NTE_BAD_SIGNATURE = 0x80090006;       // the loader refused the library image
inline constexpr std::uint32_t NTE_KEYSET_NOT_DEF = 0x80090019;      // no provider registered
inline constexpr std::uint32_t NTE_PROVIDER_DLL_FAIL = 0x8009001D;   // the provider library failed to load
inline constexpr std::uint32_t NTE_PROV_DLL_NOT_FOUND = 0x8009001E;  // the registered file is missing
inline constexpr std::uint32_t NTE_FAIL = 0x8009002D;
inline constexpr std::uint32_t CRYPT_E_ASN1_BADTAG = 0x8009310B;  // bytes that are no certificate

// The message text for an error word, without a line end; a generic text for unknown words.
std::string SystemErrorText(std::uint32_t error);
