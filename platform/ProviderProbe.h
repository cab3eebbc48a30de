#pragma once
// The load probe of the remote-key provider. The provider is registered in the machine
// configuration ("ProviderLibrary") as the absolute path of a shared library; the probe loads
// that library and unloads it again, and reports failures with the error words that the
// provider interface uses, so that callers handle them as the provider's own failures.

#include "platform/SystemErrorText.h"

#include <cstdint>
#include <filesystem>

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
