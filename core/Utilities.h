#pragma once
// The small shared helpers, in one include.
#include "core/InputChecks.h"
#include "core/ModulePath.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "core/VersionCompare.h"
#include "platform/MachineConfig.h"
