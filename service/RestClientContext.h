/*
 * Declares the per-request record of the signing service: credentials, tokens, endpoint paths,
 * defaults for certificate queries and approval texts, and the methods that turn it into request
 * bodies and Authorization values. CallService copies the caller's record, calls the operation's
 * body builder through a member pointer, reads the operation's path through another, and asks for
 * the matching Authorization value. The authorization methods write authorizationText, so they are
 * not const, while the body builders are const. MakeRestClientContext fills relyingParty and lang
 * from the settings, and the caller sets whatever else its operation needs.
 */
#pragma once
#include <cstdint>
#include <string>

#include <cpprest/json.h>

// The "clientInfo" of the sign-in and renewal bodies; only macAddr is ever filled.
struct ClientInfo {
    std::u16string iccid;
    std::u16string macAddr;
    std::u16string imei;

    // An object with the non-empty members, or JSON null when all three are empty.
    web::json::value ToJson() const;
};

// Everything one request to the signing service needs. A flow builds a fresh one for each
// request, fills what its operation uses and drops it afterwards.
struct RestClientContext {
    // Overwritten by every *AuthorizationValue call. CallService builds headers on its own copy,
    // so the caller's record keeps whatever it held before.
    std::u16string authorizationText;
    std::u16string user;
    std::u16string password;
    // First part of the Basic credentials, which are joined as userType:user:password, for example
    // "USERNAME:alice:pw", before base64 encoding.
    std::u16string userType = u"USERNAME";
    // Kept as UTF-8 bytes, not UTF-16, and widened only when ChannelAuthorizationValue prefixes it
    // with "SSL2 ".
    std::string channelAuthorization;
    bool rememberMe = true;
    ClientInfo clientInfo;
    std::u16string profile = u"rssp-119.432-v2.0";
    // Paths are relative request URIs; CallService picks one of these members through the pointer
    // in the operation's description and converts it to UTF-8.
    std::u16string loginPath = u"auth/login";
    std::u16string getTwoFactorMethodPath = u"auth/getTwoFactorMethod";
    std::u16string credentialsListPath = u"credentials/list";
    std::u16string credentialsInfoPath = u"credentials/info";
    std::u16string changePasswordPath = u"owner/changePassword";
    std::u16string resetPasswordPath = u"owner/resetPassword";
    std::u16string changeEmailPath = u"owner/changeEmail";
    std::u16string revokePath = u"auth/revoke";
    std::u16string changePassphrasePath = u"credentials/changePassphrase";
    std::u16string resetPassphrasePath = u"credentials/resetPassphrase";
    // Same path as loginPath: the refresh goes to the login endpoint, told apart by its body and
    // its Refresh authorization.
    std::u16string refreshPath = u"auth/login";
    std::u16string credentialChangeEmailPath = u"credentials/changeEmail";
    std::u16string credentialChangePhonePath = u"credentials/changePhone";
    std::u16string preLoginPath = u"auth/preLogin";
    std::u16string loginSsoPath = u"auth/loginSSO";
    // Shared prefix of both AuthorizationValue and RefreshAuthorizationValue, joined to the token
    // with a single space.
    std::u16string tokenType = u"Bearer";
    std::u16string accessToken;
    // Used twice by CallService, as the request's Content-Type header and as the content type
    // given with the serialised body.
    std::u16string contentType = u"application/json";
    // Replaced by settings.restAPI.channel_code in MakeRestClientContext, so this default holds
    // only for a record built without it.
    std::u16string relyingParty = u"EXTERNAL_RP";
    // The default matches what SetLanguage gives for any language id other than 1033.
    std::u16string lang = u"VN";
    std::u16string credentialID;
    std::u16string certificates = u"chain";
    bool certInfo = true;
    std::u16string certificateStatus = u"GOOD";
    std::u16string certificatePurpose = u"SIGNATURE";
    std::u16string oldPassword;
    std::u16string newPassword;
    std::u16string otpOldEmail;
    std::u16string newEmail;
    std::u16string otpNewEmail;
    std::u16string credentialNewEmail;
    std::u16string credentialOtpOld;
    std::u16string credentialNewPhone;
    std::u16string credentialOtpNew;
    std::int32_t revokeTokenType = 0;
    std::u16string revokeToken;
    std::u16string hashAlgorithmOID = u"application/sha256-binary";
    std::u16string hashes = u"0f3a9c51d27e84b6a05c3d19e8f27b40c6d5e1a38b92f07d64c1e5a93b08d27f";
    std::u16string oldPassphrase;
    std::u16string newPassphrase;
    std::u16string refreshToken;
    std::u16string notificationTemplate;
    std::u16string notificationSubject;
    std::u16string requestID;
    std::int32_t validityPeriod = 300;
    bool vcEnabled = true;
    std::u16string scaIdentity = u"Kestrum";
    std::u16string notificationMessage = u"Do you wish to authorize?";
    std::u16string messageCaption = u"Kestrum";
    std::u16string message = u"Do you wish to authorize?";
    std::u16string rpName = u"Microsoft Windows";
    std::int32_t loginViaSso = 0;
    bool ssoInfo = true;
    std::u16string ssoTokenType;
    std::u16string ssoToken;
    std::u16string ssoCode;
    std::u16string ssoState;
    std::u16string ssoSessionName = u"KESTRUM";
    std::u16string redirectUri = u"http://localhost:8888";

    // "EN" for 1033, "VN" for every other language id.
    void SetLanguage(int langId);

    // Authorization values: each stores its result in authorizationText and returns a copy.
    std::u16string AuthorizationValue();
    std::u16string RefreshAuthorizationValue();
    std::u16string BasicAuthorizationValue();
    std::u16string ChannelAuthorizationValue();

    // Request bodies. JSON objects keep their members sorted, which is the wire order.
    web::json::value BuildPreLoginBody() const;
    web::json::value BuildPreLoginSsoBody() const;
    web::json::value BuildLoginBody() const;
    web::json::value BuildWenmoLoginBody() const;
    web::json::value BuildLoginSsoBody() const;
    web::json::value BuildWenmoLoginSsoBody() const;
    web::json::value BuildRevokeBody() const;
    web::json::value BuildChangePasswordBody() const;
    web::json::value BuildResetPasswordRequestBody() const;
    web::json::value BuildResetPasswordConfirmBody() const;
    web::json::value BuildChangeEmailStep1Body() const;
    web::json::value BuildChangeEmailStep2Body() const;
    web::json::value BuildCredentialListBody() const;
    web::json::value BuildCredentialInfoBody() const;
    web::json::value BuildAuthInfoBody() const;
    web::json::value BuildChangePassphraseBody() const;
    web::json::value BuildResetPassphraseRequestBody() const;
    web::json::value BuildResetPassphraseConfirmBody() const;
    web::json::value BuildCredentialEmailRequestBody() const;
    web::json::value BuildCredentialEmailConfirmBody() const;
    web::json::value BuildCredentialPhoneRequestBody() const;
    web::json::value BuildCredentialPhoneConfirmBody() const;

private:
    web::json::value WenmoNotificationJson() const;
};

// The process-wide context of the mobile-app approval wait.
extern RestClientContext g_approvalRestClient;
