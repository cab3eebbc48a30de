#pragma once
// The load probe of the remote-key provider. The provider is registered in the machine
// configuration ("ProviderLibrary") as the absolute path of a shared library; the probe loads
// that library and unloads it again, and reports failures with the error words that the
// provider interface uses, so that callers handle them as the provider's own failures. Loading
// a library runs its code in the program, so it is loaded only from where nobody else can change
// it: the file and every folder and link on the way pass the check of the programs the program
// starts (ProgramStartCheck.h).

#include "platform/SystemErrorText.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct ProviderProbeResult {
    enum class Outcome {
        Loaded,         // loaded and unloaded again
        LoadFailed,     // `error` tells why
        ReleaseFailed,  // loaded, but unloading it failed
    };
    Outcome outcome = Outcome::LoadFailed;
    std::uint32_t error = 0;  // 0 when loaded and released
    std::string refusal;      // why a library that is there was not loaded from where it lies
};

// Loads and unloads the library registered at `library` (empty: no provider registered).
// A relative path counts as a missing file: only an absolute registration is loaded. A library
// in a place that another user could change is not loaded (NTE_PROVIDER_DLL_FAIL, with the
// refusal).
ProviderProbeResult ProbeProviderLibrary(const std::filesystem::path& library);
