#pragma once
// The age of the stored sign-in, and the two limits it is held against: the token's lifetime
// and how long a sign-in stays valid.
#include "core/ConfigData.h"

#include <cstdint>

// Seconds since the stored sign-in time (`loginedTime`); a text that is not a time stamp
// counts as now. Logs "difTime: %.f".
double SessionAgeSeconds(const ConfigData& settings);

// A sign-in time in the future counts as expired, so a clock set back never keeps a token
// alive.
bool AccessTokenExpired(const ConfigData& settings, double ageSeconds);
// False without a limit (`owner_timeCache` -1); the limit in minutes is taken in 64 bits.
bool SignInExpired(const ConfigData& settings, double ageSeconds);
