#pragma once
// Error codes of the service's replies that several flows read alike.
#include <cstdint>

// The codes of a temporary lockout of the account or the credential: the reply's
// "tempLockoutDuration" says for how long.
constexpr bool IsLockoutError(std::int32_t error)
{
    return error == 1005 || error == 3002 || error == 3011;
}
