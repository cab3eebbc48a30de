#pragma once
// The codes of a reply's "error" that the flows give a meaning of their own; every other code
// is shown as the reply's "errorDescription".
#include <cstdint>

namespace service_error {

// The operation succeeded.
inline constexpr std::int32_t kSuccess = 0;
// Credential flows and the password reset: a wrong passphrase or one-time code; "remainingCounter"
// holds the attempts left.
inline constexpr std::int32_t kWrongPassphraseOrCode = 1004;
// The credential is locked for "tempLockoutDuration".
inline constexpr std::int32_t kCredentialLocked = 1005;
// A credential's e-mail or phone change was not confirmed; "errorDescription" says why.
inline constexpr std::int32_t kContactConfirmRefused = 1006;
// Account flows: a wrong password or one-time code; "remainingCounter" holds the attempts left.
inline constexpr std::int32_t kWrongPasswordOrCode = 3000;
// The account is locked for "tempLockoutDuration".
inline constexpr std::int32_t kAccountLocked = 3002;
// The account is locked for "tempLockoutDuration", in the flows that send a code or an approval;
// the password change does not read it as a lockout.
inline constexpr std::int32_t kAccountCodeLocked = 3011;
// The user declined the sign-in in the mobile approval app.
inline constexpr std::int32_t kApprovalRefused = 3039;
// Passphrase change or reset: the new input is not accepted and is asked for again.
inline constexpr std::int32_t kInputAskedAgain = 3043;

}  // namespace service_error

// The codes of a temporary lockout of the account or the credential: the reply's
// "tempLockoutDuration" says for how long.
constexpr bool IsLockoutError(std::int32_t error)
{
    return error == service_error::kCredentialLocked || error == service_error::kAccountLocked
           || error == service_error::kAccountCodeLocked;
}
