#pragma once
// The load probe of the remote-key provider. The provider is registered in the machine
// configuration ("ProviderLibrary") as the absolute path of a shared library; the probe loads
// that library and unloads it again, and reports failures with the error words that the
// provider interface uses, so that callers handle them as the provider's own failures.

#include <cstdint>
#include <filesystem>
#include <string>

// Error words of the provider interface (HRESULT values, as unsigned 32-bit numbers).
inline constexpr std::uint32_t NTE_BAD_SIGNATURE = 0x80090006;    // the loader refused the library image
inline constexpr std::uint32_t NTE_KEYSET_NOT_DEF = 0x80090019;   // no provider registered
inline constexpr std::uint32_t NTE_PROVIDER_DLL_FAIL = 0x8009001D;  // the library failed to load
inline constexpr std::uint32_t NTE_PROV_DLL_NOT_FOUND = 0x8009001E;  // the registered file is missing
inline constexpr std::uint32_t NTE_FAIL = 0x8009002D;

struct ProviderProbeResult {
    enum class Outcome {
        Loaded,         // loaded and unloaded again
        LoadFailed,     // `error` tells why
        ReleaseFailed,  // loaded, but unloading it failed
    };
    Outcome outcome = Outcome::LoadFailed;
    std::uint32_t error = 0;  // 0 when loaded and released
};

// Loads and unloads the library registered at `library` (empty: no provider registered).
// A relative path counts as a missing file: only an absolute registration is loaded.
ProviderProbeResult ProbeProviderLibrary(const std::filesystem::path& library);

// The system's message text for one of the error words above; a generic text for others.
std::string ProviderErrorText(std::uint32_t error);
