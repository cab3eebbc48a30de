#pragma once
// Settings as a long-time user's: many stored credentials, each with a real-sized certificate.
#include "core/ConfigData.h"

namespace kestrum::bench {

// `settings` with `count` stored credentials appended: RSA-2048 certificates (about 1.2 kB of
// DER; a handful of distinct ones, cycled) and every text member filled as the service fills it.
ConfigData WithStoredCredentials(ConfigData settings, int count);

}  // namespace kestrum::bench
