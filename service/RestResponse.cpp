/*
 * Copies a parsed JSON reply of the signing service into RestResponse and its nested records.
 * Small helpers look a key up only in an object and copy it only when its JSON type matches, so a
 * missing or mistyped key leaves the member as it was, constructor default included. Nested
 * objects go to their own FromJson, and arrays are rebuilt only when the key holds an array. Texts
 * are converted from UTF-8 to UTF-16, except certificate chains, which stay UTF-8.
 */
#include "service/RestResponse.h"

#include <limits>

#include "service/JsonText.h"

// Successive FromJson calls overlay this shared record, so a key absent from a later reply keeps
// the value an earlier reply set.
RestResponse g_approvalResponse;

namespace {

using web::json::value;

// Returns a pointer into json, valid only while json lives unchanged; it is null for a missing key
// or a non-object such as an array or null.
const value* Member(const value& json, const char* key)
{
    if (!json.is_object())
        return nullptr;
    const auto& object = json.as_object();
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

void ReadInt(const value& json, const char* key, std::int32_t& member)
{
    const value* field = Member(json, key);
    // A fractional number such as 2.5, or a numeric string such as "3", leaves the member
    // unchanged.
    if (!field || !field->is_number() || !field->as_number().is_integral())
        return;
    const auto& number = field->as_number();
    // Taken as a 32-bit value, as the reply's integers are; wider ones wrap like the cast would.
    if (number.is_int64())
        member = static_cast<std::int32_t>(number.to_int64());
    else
        member = static_cast<std::int32_t>(number.to_uint64());
}

void ReadText(const value& json, const char* key, std::u16string& member)
{
    const value* field = Member(json, key);
    // JSON null, numbers and booleans are skipped; a string that is not valid UTF-8 throws
    // std::range_error from the conversion.
    if (field && field->is_string())
        member = Utf8ToWide(field->as_string());
}

// Nested records read their object as it stands: a copy of it serialised and parsed again
// would hold the very same members and values.
const value* ObjectMember(const value& json, const char* key)
{
    const value* field = Member(json, key);
    return field && field->is_object() ? field : nullptr;
}

}  // namespace

// Keys missing from the element keep the constructor values, for example multisign 1 and
// remainingSigningCounter -1.
void CredentialSummary::FromJson(const value& json)
{
    ReadText(json, "issuerDN", issuerDN);
    ReadText(json, "purpose", purpose);
    ReadText(json, "serialNumber", serialNumber);
    ReadText(json, "subjectDN", subjectDN);
    ReadText(json, "credentialID", credentialID);
    ReadText(json, "validFrom", validFrom);
    ReadText(json, "validTo", validTo);
    ReadInt(json, "multisign", multisign);
    ReadInt(json, "remainingSigningCounter", remainingSigningCounter);
    ReadInt(json, "version", version);
}

void CertificateProfile::FromJson(const value& json)
{
    ReadText(json, "description", description);
    ReadText(json, "name", name);
}

void CertificateInfo::FromJson(const value& json)
{
    if (const value* profile = ObjectMember(json, "certificateProfile"))
        certificateProfile.FromJson(*profile);
    ReadText(json, "issuerDN", issuerDN);
    if (const value* chain = Member(json, "certificates"); chain && chain->is_array()) {
        // Cleared only when "certificates" holds an array; a throw partway through leaves the
        // elements read before it.
        certificates.clear();
        for (const value& element : chain->as_array()) {
            const std::string& text = element.as_string();  // throws for a non-string element
            // Checked as every other text of a reply: throws for one that is not UTF-8.
            CheckUtf8(text);
            // Stored as UTF-8 bytes without widening, unlike the other texts of a reply.
            certificates.push_back(text);
        }
    }
    ReadText(json, "purpose", purpose);
    ReadText(json, "serialNumber", serialNumber);
    ReadText(json, "status", status);
    ReadText(json, "subjectDN", subjectDN);
    ReadText(json, "thumbprint", thumbprint);
    ReadText(json, "validFrom", validFrom);
    ReadText(json, "validTo", validTo);
    ReadInt(json, "version", version);
}

void OwnerInfo::FromJson(const value& json)
{
    ReadText(json, "email", email);
    ReadText(json, "fullName", fullName);
    ReadText(json, "oauth2", oauth2);
    ReadText(json, "phone", phone);
}

void OAuth2Info::FromJson(const value& json)
{
    ReadText(json, "authUrl", authUrl);
    ReadText(json, "tokenUrl", tokenUrl);
    ReadText(json, "clientId", clientId);
    ReadText(json, "clientSecret", clientSecret);
    // Read only as text: a JSON boolean under this key leaves the member unchanged.
    ReadText(json, "directEnabled", directEnabled);
    ReadText(json, "accessType", accessType);
    ReadText(json, "accountId", accountId);
    ReadText(json, "redirectUri", redirectUri);
}

void ParseCredentialList(const web::json::array& array, std::vector<CredentialSummary>& list)
{
    // Cleared first, so an empty array leaves an empty list rather than the previous entries.
    list.clear();
    list.reserve(array.size());  // grown one by one, a long list would take up to twice its room
    for (const value& element : array) {
        CredentialSummary entry;
        entry.FromJson(element);
        list.push_back(std::move(entry));
    }
}

void RestResponse::FromJson(const value& reply)
{
    // On a non-object reply every lookup fails, so error stays 0 unless an earlier reply set it.
    ReadInt(reply, "error", error);
    ReadText(reply, "errorDescription", errorDescription);
    ReadText(reply, "responseID", responseID);
    ReadText(reply, "accessToken", accessToken);
    ReadText(reply, "refreshToken", refreshToken);
    ReadInt(reply, "expiresIn", expiresIn);
    ReadInt(reply, "remainingCounter", remainingCounter);
    ReadInt(reply, "tempLockoutDuration", tempLockoutDuration);
    if (const value* owner = ObjectMember(reply, "ownerInfo"))
        ownerInfo.FromJson(*owner);
    // Replaced only when "certs" is an array; any other type keeps the previous list.
    if (const value* list = Member(reply, "certs"); list && list->is_array())
        ParseCredentialList(list->as_array(), certs);
    if (const value* certificate = ObjectMember(reply, "cert"))
        cert.FromJson(*certificate);
    ReadInt(reply, "SCAL", SCAL);
    ReadText(reply, "authMode", authMode);
    if (const value* modes = Member(reply, "authModes"); modes && modes->is_array()) {
        // Cleared before reading, so a non-string element that throws leaves only the modes read
        // before it.
        authModes.clear();
        for (const value& element : modes->as_array())
            authModes.push_back(Utf8ToWide(element.as_string()));  // throws for a non-string element
    }
    ReadText(reply, "sharedMode", sharedMode);
    ReadInt(reply, "multisign", multisign);
    ReadText(reply, "createdRP", createdRP);
    ReadInt(reply, "remainingSigningCounter", remainingSigningCounter);
    ReadText(reply, "authorizationEmail", authorizationEmail);
    ReadText(reply, "authorizationPhone", authorizationPhone);
    ReadText(reply, "twoFactorMethod", twoFactorMethod);
    ReadText(reply, "SAD", SAD);
    if (const value* oauth = ObjectMember(reply, "sso"))
        sso.FromJson(*oauth);
    ReadText(reply, "codeChallenge", codeChallenge);
    ReadText(reply, "codeChallengeMethod", codeChallengeMethod);
    ReadText(reply, "state", state);
    ReadText(reply, "scope", scope);
    // Only a JSON boolean counts: a string "true" or the number 1 leaves ssoEnabled unchanged.
    if (const value* flag = Member(reply, "ssoEnabled"); flag && flag->is_boolean())
        ssoEnabled = flag->as_bool();
}
