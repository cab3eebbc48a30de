/*
 * Supplies test data: one context with every field set, and a table that gives each
 * ServiceOperation its path, its single Authorization header and its exact JSON body. The expected
 * strings are derived from the FilledContext values. The macros below hold fragments shared by
 * several bodies and are joined with the other literals at compile time, so each fragment's
 * leading and trailing commas matter.
 */
#pragma once
// The 24 operations with a fully filled context and the exact bytes each one must put on
// the wire. Every member holds a distinct value, so a body that reads the wrong member
// shows up as a difference.
#include <string>
#include <vector>

#include "service/RestClientContext.h"
#include "service/ServiceOperation.h"

namespace golden {

// The fixed channel value placed in the context; it reappears after the SSL2 prefix in the
// expected headers.
inline constexpr const char* kChannel = "Q0hBTk5FTA==";
// base64 of "PERSONAL-ID:Nguyễn:pässword" in UTF-8.
inline constexpr const char* kBasic = "Basic UEVSU09OQUwtSUQ6Tmd1eeG7hW46cMOkc3N3b3Jk";

// Returned by value, so each test can change its copy without affecting another test.
inline RestClientContext FilledContext()
{
    RestClientContext c;
    c.user = u"Nguyễn";
    c.password = u"pässword";
    c.userType = u"PERSONAL-ID";
    c.channelAuthorization = kChannel;
    // Only the MAC member of clientInfo is set, and the login and SSO bodies carry only that
    // member.
    c.clientInfo.macAddr = u"02FC00000001";
    c.relyingParty = u"RP_CODE";
    // Set directly rather than through SetLanguage, which gives the EN tag carried by every body.
    c.lang = u"EN";
    c.accessToken = u"access-1";
    c.refreshToken = u"refresh-1";
    c.credentialID = u"cred-1";
    // Besides ChangePassword, this value is what the ResetPasswordConfirm body sends as
    // authorizeCode.
    c.oldPassword = u"old-pw";
    c.newPassword = u"new-pw";
    c.otpOldEmail = u"otp-oe";
    c.newEmail = u"new@example.com";
    c.otpNewEmail = u"otp-ne";
    c.credentialNewEmail = u"cred@example.com";
    // credentialOtpOld and credentialOtpNew feed both the credential email and phone confirm
    // bodies, under the otpOld/otpNew Email and Phone member names.
    c.credentialOtpOld = u"c-otp-old";
    c.credentialNewPhone = u"0912345678";
    c.credentialOtpNew = u"c-otp-new";
    // Appears in the Revoke body as the number 1, not as a string.
    c.revokeTokenType = 1;
    c.revokeToken = u"rv-token";
    // ResetPassphraseConfirm also sends oldPassphrase as authorizeCode.
    c.oldPassphrase = u"old-pp";
    c.newPassphrase = u"new-pp";
    c.notificationSubject = u"Subject";
    c.notificationTemplate = u"Template {code}";
    c.requestID = u"req-9";
    c.ssoCode = u"code-7";
    c.ssoState = u"state-7";
    c.ssoToken = u"sso-tok";
    c.ssoTokenType = u"sso-type";
    // The hash identifier and the hashes reach only the wenmoNotification object.
    c.hashAlgorithmOID = u"2.16.840.1.101.3.4.2.1";
    c.hashes = u"aGFzaA==";
    return c;
}

// One expected request. The name labels the test, and the operation selects what is built.
struct OperationCase {
    const char* name;
    ServiceOperation operation;
    const char* path;           // below the service address
    std::string authorization;  // the one Authorization header
    const char* body;           // compact, members sorted
};

// Every body includes this fixed profile member at its sorted place.
#define GOLDEN_PROFILE "\"profile\":\"rssp-119.432-v2.0\""
// Opens the login body up to the profile member with no trailing comma, so every use continues
// with a comma.
#define GOLDEN_LOGIN_HEAD "{\"clientInfo\":{\"macAddr\":\"02FC00000001\"},\"lang\":\"EN\"," GOLDEN_PROFILE
// A complete member with no leading comma. Only hashAlgorithmOID and hashes come from the context;
// the rest is fixed text.
#define GOLDEN_WENMO                                                                                                   \
    "\"wenmoNotification\":{\"hashAlgorithmOID\":\"2.16.840.1.101.3.4.2.1\",\"hashes\":\"aGFzaA==\","                  \
    "\"message\":\"Do you wish to authorize?\",\"messageCaption\":\"Kestrum\",\"notificationMessage\":"                \
    "\"Do you wish to authorize?\",\"rpName\":\"Microsoft Windows\",\"scaIdentity\":\"Kestrum\","                      \
    "\"validityPeriod\":300,\"vcEnabled\":true}"
// The SSO body up to state, left open: LoginSso closes it, and WenmoLoginSso appends the
// notification first. The redirect address and rememberMe are fixed text, not context fields.
#define GOLDEN_SSO_HEAD                                                                                                \
    "{\"clientInfo\":{\"macAddr\":\"02FC00000001\"},\"code\":\"code-7\",\"lang\":\"EN\"," GOLDEN_PROFILE               \
    ",\"redirectUri\":\"http://"                                                                                       \
    "localhost:8888\",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true,\"state\":\"state-7\""
// Two members with no surrounding commas, used by the request steps that send a notification.
#define GOLDEN_NOTIFY "\"notificationSubject\":\"Subject\",\"notificationTemplate\":\"Template {code}\""

// Bodies keep members sorted by name, so wenmoNotification comes last and lang falls between
// authorizeCode and newPassword.
inline std::vector<OperationCase> Cases()
{
    using O = ServiceOperation;
    // The header for the pre-login, channel-login and SSO cases.
    const std::string channel = std::string("SSL2 ") + kChannel;
    // Login and WenmoLogin send both values in one header, channel value first, separated by a
    // comma and a blank.
    const std::string channelBasic = channel + ", " + kBasic;
    // The header for each case from Revoke on: the access token under the Bearer type.
    const std::string bearer = "Bearer access-1";
    // RefreshAccessToken uses Login's path and body but puts the refresh token in its header.
    // ChannelLogin differs from Login only in its header. CredentialInfo and AuthInfo share a path
    // and differ in certInfo and in the certificates value.
    return {
        {"PreLogin", O::PreLogin, "auth/preLogin", channel,
         "{\"lang\":\"EN\"," GOLDEN_PROFILE
         ",\"relyingParty\":\"RP_CODE\",\"ssoInfo\":true,\"user\":\"Nguyễn\",\"userType\":\"PERSONAL-ID\"}"},
        {"GetTwoFactorMethod", O::GetTwoFactorMethod, "auth/getTwoFactorMethod", channel,
         "{\"lang\":\"EN\"," GOLDEN_PROFILE
         ",\"relyingParty\":\"RP_CODE\",\"user\":\"Nguyễn\",\"userType\":\"PERSONAL-ID\"}"},
        {"Login", O::Login, "auth/login", channelBasic,
         GOLDEN_LOGIN_HEAD ",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true}"},
        {"ChannelLogin", O::ChannelLogin, "auth/login", channel,
         GOLDEN_LOGIN_HEAD ",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true}"},
        {"LoginSso", O::LoginSso, "auth/loginSSO", channel, GOLDEN_SSO_HEAD "}"},
        {"WenmoLogin", O::WenmoLogin, "auth/login", channelBasic,
         GOLDEN_LOGIN_HEAD ",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true," GOLDEN_WENMO "}"},
        {"WenmoLoginSso", O::WenmoLoginSso, "auth/loginSSO", channel, GOLDEN_SSO_HEAD "," GOLDEN_WENMO "}"},
        {"RefreshAccessToken", O::RefreshAccessToken, "auth/login", "Bearer refresh-1",
         GOLDEN_LOGIN_HEAD ",\"relyingParty\":\"RP_CODE\",\"rememberMe\":true}"},
        {"Revoke", O::Revoke, "auth/revoke", bearer,
         "{\"lang\":\"EN\"," GOLDEN_PROFILE ",\"token\":\"rv-token\",\"tokenType\":1}"},
        {"ChangePassword", O::ChangePassword, "owner/changePassword", bearer,
         "{\"lang\":\"EN\",\"newPassword\":\"new-pw\",\"oldPassword\":\"old-pw\"," GOLDEN_PROFILE "}"},
        {"ResetPasswordRequest", O::ResetPasswordRequest, "owner/resetPassword", bearer,
         "{\"lang\":\"EN\"," GOLDEN_NOTIFY "," GOLDEN_PROFILE
         ",\"requestType\":\"request\",\"user\":\"Nguyễn\",\"userType\":\"PERSONAL-ID\"}"},
        {"ResetPasswordConfirm", O::ResetPasswordConfirm, "owner/resetPassword", bearer,
         "{\"authorizeCode\":\"old-pw\",\"lang\":\"EN\",\"newPassword\":\"new-pw\"," GOLDEN_PROFILE
         ",\"requestID\":\"req-9\",\"requestType\":\"confirm\",\"user\":\"Nguyễn\",\"userType\":\"PERSONAL-ID\"}"},
        {"ChangeEmailStep1", O::ChangeEmailStep1, "owner/changeEmail", bearer,
         "{\"lang\":\"EN\",\"newEmail\":\"new@example.com\"," GOLDEN_NOTIFY "," GOLDEN_PROFILE
         ",\"requestType\":\"request\"}"},
        {"ChangeEmailStep2", O::ChangeEmailStep2, "owner/changeEmail", bearer,
         "{\"lang\":\"EN\",\"otpNewEmail\":\"otp-ne\",\"otpOldEmail\":\"otp-oe\"," GOLDEN_PROFILE
         ",\"requestID\":\"req-9\",\"requestType\":\"confirm\"}"},
        {"CredentialList", O::CredentialList, "credentials/list", bearer,
         "{\"lang\":\"EN\"," GOLDEN_PROFILE
         ",\"searchConditions\":{\"certificatePurpose\":\"SIGNATURE\",\"certificateStatus\":\"GOOD\"}}"},
        {"CredentialInfo", O::CredentialInfo, "credentials/info", bearer,
         "{\"authInfo\":true,\"certInfo\":true,\"certificates\":\"chain\",\"credentialID\":\"cred-1\",\"lang\":"
         "\"EN\"," GOLDEN_PROFILE "}"},
        {"AuthInfo", O::AuthInfo, "credentials/info", bearer,
         "{\"authInfo\":true,\"certificates\":\"none\",\"credentialID\":\"cred-1\",\"lang\":\"EN\"," GOLDEN_PROFILE
         "}"},
        {"ChangePassphrase", O::ChangePassphrase, "credentials/changePassphrase", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"newPassphrase\":\"new-pp\",\"oldPassphrase\":\"old-"
         "pp\"," GOLDEN_PROFILE "}"},
        {"ResetPassphraseRequest", O::ResetPassphraseRequest, "credentials/resetPassphrase", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\"," GOLDEN_NOTIFY "," GOLDEN_PROFILE
         ",\"requestType\":\"request\"}"},
        {"ResetPassphraseConfirm", O::ResetPassphraseConfirm, "credentials/resetPassphrase", bearer,
         "{\"authorizeCode\":\"old-pp\",\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"newPassphrase\":\"new-"
         "pp\"," GOLDEN_PROFILE ",\"requestID\":\"req-9\",\"requestType\":\"confirm\"}"},
        {"CredentialEmailRequest", O::CredentialEmailRequest, "credentials/changeEmail", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"newEmail\":\"cred@example.com\"," GOLDEN_NOTIFY
         "," GOLDEN_PROFILE ",\"requestType\":\"request\"}"},
        {"CredentialEmailConfirm", O::CredentialEmailConfirm, "credentials/changeEmail", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"otpNewEmail\":\"c-otp-new\",\"otpOldEmail\":\"c-otp-"
         "old\"," GOLDEN_PROFILE ",\"requestID\":\"req-9\",\"requestType\":\"confirm\"}"},
        {"CredentialPhoneRequest", O::CredentialPhoneRequest, "credentials/changePhone", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"newPhone\":\"0912345678\"," GOLDEN_NOTIFY "," GOLDEN_PROFILE
         ",\"requestType\":\"request\"}"},
        {"CredentialPhoneConfirm", O::CredentialPhoneConfirm, "credentials/changePhone", bearer,
         "{\"credentialID\":\"cred-1\",\"lang\":\"EN\",\"otpNewPhone\":\"c-otp-new\",\"otpOldPhone\":\"c-otp-"
         "old\"," GOLDEN_PROFILE ",\"requestID\":\"req-9\",\"requestType\":\"confirm\"}"},
    };
}

}  // namespace golden
