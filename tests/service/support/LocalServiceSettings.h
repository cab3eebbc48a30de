#pragma once
// The benchmarks include the settings from here; the helper itself is tests/support/settings.
#include "tests/support/settings/LocalServiceSettings.h"
