#pragma once
#include <string>

#include <cpprest/json.h>

#include "service/RestClientContext.h"

// The operations of the signing service this program uses.
enum class ServiceOperation {
    PreLogin,              // auth/preLogin, single sign-on aware pre-login
    GetTwoFactorMethod,    // auth/getTwoFactorMethod
    Login,                 // auth/login with the channel and the user's credentials
    ChannelLogin,          // auth/login of the relying party alone
    LoginSso,              // auth/loginSSO
    WenmoLogin,            // auth/login with the mobile-app approval block
    WenmoLoginSso,         // auth/loginSSO with the mobile-app approval block
    RefreshAccessToken,    // auth/login with the refresh token
    Revoke,                // auth/revoke
    ChangePassword,        // owner/changePassword
    ResetPasswordRequest,  // owner/resetPassword, step one
    ResetPasswordConfirm,  // owner/resetPassword, step two
    ChangeEmailStep1,      // owner/changeEmail
    ChangeEmailStep2,
    CredentialList,          // credentials/list
    CredentialInfo,          // credentials/info with the certificate chain
    AuthInfo,                // credentials/info, authorization data only
    ChangePassphrase,        // credentials/changePassphrase
    ResetPassphraseRequest,  // credentials/resetPassphrase
    ResetPassphraseConfirm,
    CredentialEmailRequest,  // credentials/changeEmail
    CredentialEmailConfirm,
    CredentialPhoneRequest,  // credentials/changePhone
    CredentialPhoneConfirm,
};

inline constexpr int kServiceOperationCount = 24;

// Which Authorization value(s) an operation sends.
enum class AuthorizationForm {
    Bearer,           // AuthorizationValue
    Refresh,          // RefreshAuthorizationValue
    Channel,          // ChannelAuthorizationValue
    ChannelAndBasic,  // ChannelAuthorizationValue, then BasicAuthorizationValue in the same header
};

struct OperationDescription {
    std::u16string RestClientContext::*path;
    AuthorizationForm authorization;
    web::json::value (RestClientContext::*buildBody)() const;
    const char* logTag;  // nullptr: the reply logs "RESTful status_code: %i" instead
};

const OperationDescription& DescribeOperation(ServiceOperation operation);
