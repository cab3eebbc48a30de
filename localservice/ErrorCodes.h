// Result codes of the service's replies ("error"). The client gives the ones named in its
// flows a meaning of their own; the others it shows as "errorDescription".
#pragma once

namespace localservice::error {

constexpr int kOk = 0;
constexpr int kInvalidRequest = 1001;         // missing or mistyped member, wrong profile
constexpr int kInvalidToken = 1002;           // bearer or refresh token unknown, expired or revoked
constexpr int kRelyingPartyRejected = 1003;   // channel value or relying party name not accepted
constexpr int kWrongSecret = 1004;            // credential flows: wrong passphrase or one-time code
constexpr int kCredentialLocked = 1005;       // credential flows: temporarily locked
constexpr int kContactConfirmRefused = 1006;  // credential contact change: unknown or used request
constexpr int kUnknownCredential = 1010;
constexpr int kUnknownUser = 1011;
constexpr int kUnknownRequest = 1012;        // requestID unknown, expired or already used
constexpr int kSecondFactorRequired = 1013;  // the account signs in only with the app approval
constexpr int kWrongPassword = 3000;         // account flows: wrong password or one-time code
constexpr int kAccountLocked = 3002;         // account temporarily locked (password attempts)
constexpr int kAccountCodeLocked = 3011;     // account temporarily locked (one-time code attempts)
constexpr int kSsoCodeRejected = 3020;       // single sign-on code or token not accepted
constexpr int kApprovalRefused = 3039;       // the user declined in the mobile approval app
constexpr int kApprovalExpired = 3040;       // nobody answered within the approval's validity
constexpr int kInputAskedAgain = 3043;       // new passphrase or password not acceptable

}  // namespace localservice::error
