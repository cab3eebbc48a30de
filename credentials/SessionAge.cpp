/*
 * Measures the stored sign-in's age in seconds against the current clock and compares it with the
 * token lifetime and the sign-in limit.
 */
#include "credentials/SessionAge.h"

#include "core/Timestamp.h"
#include "core/WriteLog.h"

#include <ctime>

double SessionAgeSeconds(const ConfigData& settings)
{
    const std::int64_t signedIn = ParseTimestampString(settings.restAPI.loginedTime);
    const double age = static_cast<double>(static_cast<std::int64_t>(std::time(nullptr)) - signedIn);
    WriteLog("difTime: %.f\n", age);
    return age;
}

bool AccessTokenExpired(const ConfigData& settings, double ageSeconds)
{
    return ageSeconds < 0 || ageSeconds >= static_cast<double>(settings.restAPI.lifeTime);
}

bool SignInExpired(const ConfigData& settings, double ageSeconds)
{
    if (settings.cache.owner_timeCache == -1)
        return false;
    // owner_timeCache is in minutes: 30 gives a limit of 1800 seconds; widening before the
    // multiplication keeps large values from overflowing int.
    const std::int64_t limit = static_cast<std::int64_t>(settings.cache.owner_timeCache) * 60;
    return ageSeconds < 0 || ageSeconds >= static_cast<double>(limit);
}
