// Request bodies of the signing service. cpprestsdk objects keep their members sorted by key,
// so the insertion order below does not matter for the wire.
#include "service/JsonText.h"
#include "service/RestClientContext.h"

using web::json::value;

namespace {

// An optional field is left out of the body rather than sent as an empty string, so the service
// sees the key only when it has a value.
void PutIfNotEmpty(value& body, const char* key, const std::u16string& text)
{
    if (!text.empty())
        body[key] = JsonText(text);
}

}  // namespace

value ClientInfo::ToJson() const
{
    // With all three identifiers empty, clientInfo is sent as JSON null rather than an empty
    // object. Otherwise only the non-empty ones appear, so setting only macAddr gives an object
    // holding just macAddr.
    if (iccid.empty() && macAddr.empty() && imei.empty())
        return value::null();
    value info = value::object();
    PutIfNotEmpty(info, "iccid", iccid);
    PutIfNotEmpty(info, "imei", imei);
    PutIfNotEmpty(info, "macAddr", macAddr);
    return info;
}

// The base pre-login body. BuildPreLoginSsoBody starts from it, so a field added here appears in
// both.
value RestClientContext::BuildPreLoginBody() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    body["relyingParty"] = JsonText(relyingParty);
    body["user"] = JsonText(user);
    body["userType"] = JsonText(userType);
    return body;
}

value RestClientContext::BuildPreLoginSsoBody() const
{
    value body = BuildPreLoginBody();
    body["ssoInfo"] = value::boolean(ssoInfo);
    return body;
}

value RestClientContext::BuildLoginBody() const
{
    value body = value::object();
    // May be null, as ClientInfo::ToJson decides. Unlike the pre-login bodies, login bodies carry
    // no user or userType.
    body["clientInfo"] = clientInfo.ToJson();
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    body["relyingParty"] = JsonText(relyingParty);
    body["rememberMe"] = value::boolean(rememberMe);
    return body;
}

// Shared by both Wenmo login bodies, so a change here reaches both. validityPeriod is sent as a
// number and vcEnabled as a boolean; the rest go as strings.
value RestClientContext::WenmoNotificationJson() const
{
    value block = value::object();
    block["hashAlgorithmOID"] = JsonText(hashAlgorithmOID);
    block["hashes"] = JsonText(hashes);
    block["message"] = JsonText(message);
    block["messageCaption"] = JsonText(messageCaption);
    block["notificationMessage"] = JsonText(notificationMessage);
    block["rpName"] = JsonText(rpName);
    block["scaIdentity"] = JsonText(scaIdentity);
    block["validityPeriod"] = value::number(validityPeriod);
    block["vcEnabled"] = value::boolean(vcEnabled);
    return block;
}

value RestClientContext::BuildWenmoLoginBody() const
{
    // Built on the plain login body, so every login field comes along and only the notification
    // block is added.
    value body = BuildLoginBody();
    body["wenmoNotification"] = WenmoNotificationJson();
    return body;
}

value RestClientContext::BuildLoginSsoBody() const
{
    value body = BuildLoginBody();
    body["redirectUri"] = JsonText(redirectUri);
    body["state"] = JsonText(ssoState);
    // A non-empty ssoCode wins, and the body then carries code with no token fields. Only with an
    // empty ssoCode are token and tokenType sent, even when they are empty too.
    if (!ssoCode.empty()) {
        body["code"] = JsonText(ssoCode);
    } else {
        body["token"] = JsonText(ssoToken);
        body["tokenType"] = JsonText(ssoTokenType);
    }
    return body;
}

value RestClientContext::BuildWenmoLoginSsoBody() const
{
    // Built on BuildLoginSsoBody, so the choice between code and token above applies here as well.
    value body = BuildLoginSsoBody();
    body["wenmoNotification"] = WenmoNotificationJson();
    return body;
}

value RestClientContext::BuildRevokeBody() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    body["token"] = JsonText(revokeToken);
    // Here tokenType is a number, unlike the string tokenType of the SSO login body.
    body["tokenType"] = value::number(revokeTokenType);
    return body;
}

value RestClientContext::BuildChangePasswordBody() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    body["newPassword"] = JsonText(newPassword);
    body["oldPassword"] = JsonText(oldPassword);
    body["profile"] = JsonText(profile);
    return body;
}

// First step of a two-step exchange: requestType "request" here and "confirm" in
// BuildResetPasswordConfirmBody tell the service which step it is.
value RestClientContext::BuildResetPasswordRequestBody() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    PutIfNotEmpty(body, "notificationSubject", notificationSubject);
    PutIfNotEmpty(body, "notificationTemplate", notificationTemplate);
    body["profile"] = JsonText(profile);
    body["requestType"] = value::string("request");
    body["user"] = JsonText(user);
    body["userType"] = JsonText(userType);
    return body;
}

value RestClientContext::BuildResetPasswordConfirmBody() const
{
    value body = value::object();
    // In the confirm step the authorize code comes from the context's oldPassword field, and
    // requestID ties it to the earlier request.
    body["authorizeCode"] = JsonText(oldPassword);
    body["lang"] = JsonText(lang);
    body["newPassword"] = JsonText(newPassword);
    body["profile"] = JsonText(profile);
    body["requestID"] = JsonText(requestID);
    body["requestType"] = value::string("confirm");
    body["user"] = JsonText(user);
    body["userType"] = JsonText(userType);
    return body;
}

value RestClientContext::BuildChangeEmailStep1Body() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    body["newEmail"] = JsonText(newEmail);
    PutIfNotEmpty(body, "notificationSubject", notificationSubject);
    PutIfNotEmpty(body, "notificationTemplate", notificationTemplate);
    body["profile"] = JsonText(profile);
    body["requestType"] = value::string("request");
    return body;
}

value RestClientContext::BuildChangeEmailStep2Body() const
{
    value body = value::object();
    body["lang"] = JsonText(lang);
    // Confirming needs both one-time codes and the requestID that the first step produced.
    body["otpNewEmail"] = JsonText(otpNewEmail);
    body["otpOldEmail"] = JsonText(otpOldEmail);
    body["profile"] = JsonText(profile);
    body["requestID"] = JsonText(requestID);
    body["requestType"] = value::string("confirm");
    return body;
}

value RestClientContext::BuildCredentialListBody() const
{
    // The two filters are nested under searchConditions rather than placed at the top level.
    value conditions = value::object();
    conditions["certificatePurpose"] = JsonText(certificatePurpose);
    conditions["certificateStatus"] = JsonText(certificateStatus);
    value body = value::object();
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    body["searchConditions"] = conditions;
    return body;
}

value RestClientContext::BuildCredentialInfoBody() const
{
    value body = value::object();
    // authInfo is always true here, while certInfo follows the context.
    body["authInfo"] = value::boolean(true);
    body["certInfo"] = value::boolean(certInfo);
    body["certificates"] = JsonText(certificates);
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    return body;
}

value RestClientContext::BuildAuthInfoBody() const
{
    value body = value::object();
    body["authInfo"] = value::boolean(true);
    // Same shape as the credential-info body, but certificates is fixed to "none" and certInfo is
    // left out.
    body["certificates"] = value::string("none");
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    body["profile"] = JsonText(profile);
    return body;
}

value RestClientContext::BuildChangePassphraseBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    body["newPassphrase"] = JsonText(newPassphrase);
    body["oldPassphrase"] = JsonText(oldPassphrase);
    body["profile"] = JsonText(profile);
    return body;
}

value RestClientContext::BuildResetPassphraseRequestBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    PutIfNotEmpty(body, "notificationSubject", notificationSubject);
    PutIfNotEmpty(body, "notificationTemplate", notificationTemplate);
    body["profile"] = JsonText(profile);
    body["requestType"] = value::string("request");
    return body;
}

value RestClientContext::BuildResetPassphraseConfirmBody() const
{
    value body = value::object();
    // As in the password reset, the authorize code is taken from the oldPassphrase field.
    body["authorizeCode"] = JsonText(oldPassphrase);
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    body["newPassphrase"] = JsonText(newPassphrase);
    body["profile"] = JsonText(profile);
    body["requestID"] = JsonText(requestID);
    body["requestType"] = value::string("confirm");
    return body;
}

value RestClientContext::BuildCredentialEmailRequestBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    // The wire key newEmail is filled from credentialNewEmail, not from the account-level newEmail
    // that BuildChangeEmailStep1Body sends.
    body["newEmail"] = JsonText(credentialNewEmail);
    PutIfNotEmpty(body, "notificationSubject", notificationSubject);
    PutIfNotEmpty(body, "notificationTemplate", notificationTemplate);
    body["profile"] = JsonText(profile);
    body["requestType"] = value::string("request");
    return body;
}

value RestClientContext::BuildCredentialEmailConfirmBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    // credentialOtpNew and credentialOtpOld are shared with the phone confirm body; only the wire
    // keys differ.
    body["otpNewEmail"] = JsonText(credentialOtpNew);
    body["otpOldEmail"] = JsonText(credentialOtpOld);
    body["profile"] = JsonText(profile);
    body["requestID"] = JsonText(requestID);
    body["requestType"] = value::string("confirm");
    return body;
}

value RestClientContext::BuildCredentialPhoneRequestBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    // Same request shape as the credential email body, with newPhone filled from
    // credentialNewPhone.
    body["newPhone"] = JsonText(credentialNewPhone);
    PutIfNotEmpty(body, "notificationSubject", notificationSubject);
    PutIfNotEmpty(body, "notificationTemplate", notificationTemplate);
    body["profile"] = JsonText(profile);
    body["requestType"] = value::string("request");
    return body;
}

value RestClientContext::BuildCredentialPhoneConfirmBody() const
{
    value body = value::object();
    body["credentialID"] = JsonText(credentialID);
    body["lang"] = JsonText(lang);
    // The same two fields feed the email confirm body, so only one of these exchanges can be
    // pending in a context at a time.
    body["otpNewPhone"] = JsonText(credentialOtpNew);
    body["otpOldPhone"] = JsonText(credentialOtpOld);
    body["profile"] = JsonText(profile);
    body["requestID"] = JsonText(requestID);
    body["requestType"] = value::string("confirm");
    return body;
}
