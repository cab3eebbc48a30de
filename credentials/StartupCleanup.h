#pragma once
// The start-up clean-up of provider-bound certificates (start-up step 10).

#include "core/ConfigData.h"

// Removes the certificates bound to the remote-key provider that `settings` does not list, as
// RemoveStaleCspCertificates does, unless a settings file exists but did not load
// (`settingsLoaded` false): then the stored list is unknown, and nothing is removed.
void RemoveStaleCspCertificatesAtStartup(const ConfigData& settings, bool settingsLoaded);

// Start-up steps 9 and 10 in one: loads a default settings record from the settings file and
// runs the clean-up above with it.
void RemoveStaleCspCertificatesAtStartup();
