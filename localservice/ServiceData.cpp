/*
 * Turns a JSON data document into a DataSet and back. ParseDataSet walks the settings, then each
 * user and its credentials, copying only the fields present and throwing std::invalid_argument
 * with a location such as "user 2 credential 0" at the first wrong type or missing required field.
 * Fields left out keep the struct defaults. It also rejects a second user with the same type and
 * name, and any credential id repeated anywhere in the set. SettingsToJson and DataSetToJson write
 * every field the parser reads, so their output can be loaded again.
 */
#include "localservice/ServiceData.h"

#include <set>
#include <stdexcept>

namespace localservice {

using web::json::value;

namespace {

// Single throw point, so every message reads "<where>: <what>".
void Fail(const std::string& where, const std::string& what)
{
    throw std::invalid_argument(where + ": " + what);
}

// An absent key leaves out unchanged; a present key of the wrong type, null included, throws.
void TakeString(const value& v, const char* key, std::string& out, const std::string& where)
{
    if (!v.has_field(key))
        return;
    if (!v.at(key).is_string())
        Fail(where, std::string("\"") + key + "\" must be a string");
    out = v.at(key).as_string();
}

// Only numbers that fit in 32 bits count as integers, so 2.5 or 3000000000 throw.
void TakeInt(const value& v, const char* key, int& out, const std::string& where)
{
    if (!v.has_field(key))
        return;
    const value& f = v.at(key);
    if (!f.is_number() || !f.as_number().is_int32())
        Fail(where, std::string("\"") + key + "\" must be an integer");
    out = f.as_integer();
}

void TakeBool(const value& v, const char* key, bool& out, const std::string& where)
{
    if (!v.has_field(key))
        return;
    if (!v.at(key).is_boolean())
        Fail(where, std::string("\"") + key + "\" must be true or false");
    out = v.at(key).as_bool();
}

// The id check after TakeString rejects both a missing and an empty credentialID. validDays is
// checked even when absent, which the default 365 passes.
Credential ParseCredential(const value& v, const std::string& where)
{
    if (!v.is_object())
        Fail(where, "a credential must be an object");
    Credential c;
    TakeString(v, "credentialID", c.id, where);
    if (c.id.empty())
        Fail(where, "\"credentialID\" is required");
    TakeInt(v, "version", c.version, where);
    TakeString(v, "authMode", c.authMode, where);
    TakeInt(v, "SCAL", c.scal, where);
    TakeInt(v, "multisign", c.multisign, where);
    TakeInt(v, "remainingSigningCounter", c.remainingSigningCounter, where);
    TakeString(v, "authorizationEmail", c.authorizationEmail, where);
    TakeString(v, "authorizationPhone", c.authorizationPhone, where);
    TakeString(v, "passphrase", c.passphrase, where);
    TakeString(v, "commonName", c.commonName, where);
    TakeString(v, "purpose", c.purpose, where);
    TakeString(v, "status", c.status, where);
    TakeString(v, "profileName", c.profileName, where);
    TakeString(v, "profileDescription", c.profileDescription, where);
    TakeInt(v, "validDays", c.validDays, where);
    if (c.validDays < 1)
        Fail(where, "\"validDays\" must be positive");
    return c;
}

// ownerInfo is optional; when present its three fields follow the same rules and their errors
// carry the user's location.
User ParseUser(const value& v, const std::string& where)
{
    if (!v.is_object())
        Fail(where, "a user must be an object");
    User u;
    TakeString(v, "userType", u.userType, where);
    TakeString(v, "user", u.name, where);
    if (u.name.empty())
        Fail(where, "\"user\" is required");
    TakeString(v, "password", u.password, where);
    TakeString(v, "twoFactorMethod", u.twoFactorMethod, where);
    TakeBool(v, "methodInPreLogin", u.methodInPreLogin, where);
    TakeBool(v, "sso", u.sso, where);
    if (v.has_field("ownerInfo")) {
        const value& o = v.at("ownerInfo");
        if (!o.is_object())
            Fail(where, "\"ownerInfo\" must be an object");
        TakeString(o, "fullName", u.fullName, where);
        TakeString(o, "email", u.email, where);
        TakeString(o, "phone", u.phone, where);
    }
    if (v.has_field("credentials")) {
        if (!v.at("credentials").is_array())
            Fail(where, "\"credentials\" must be an array");
        for (const auto& c : v.at("credentials").as_array()) {
            // Each credential's location uses its index, which equals the list size before the
            // push.
            u.credentials.push_back(ParseCredential(c, where + " credential " + std::to_string(u.credentials.size())));
        }
    }
    return u;
}

}  // namespace

// Changes s field by field, so a failure partway leaves earlier fields already changed;
// ChangeSettings passes a copy for that reason. maxAttempts is checked after the merge, so a value
// below 1 fails even when this call does not give it.
void ApplySettings(const value& v, Settings& s)
{
    if (!v.is_object())
        Fail("settings", "must be an object");
    const std::string where = "settings";
    TakeInt(v, "accessTokenLifetime", s.accessTokenLifetime, where);
    TakeInt(v, "maxAttempts", s.maxAttempts, where);
    TakeInt(v, "lockoutMinutes", s.lockoutMinutes, where);
    TakeInt(v, "channelWindowSeconds", s.channelWindowSeconds, where);
    TakeInt(v, "approvalAutoAcceptMs", s.approvalAutoAcceptMs, where);
    TakeInt(v, "oneTimeCodeLifetime", s.oneTimeCodeLifetime, where);
    TakeBool(v, "ssoAutoRedirect", s.ssoAutoRedirect, where);
    TakeString(v, "ssoClientId", s.ssoClientId, where);
    TakeString(v, "ssoClientSecret", s.ssoClientSecret, where);
    TakeString(v, "ssoRedirectUri", s.ssoRedirectUri, where);
    TakeString(v, "ssoScope", s.ssoScope, where);
    TakeString(v, "ssoState", s.ssoState, where);
    TakeString(v, "ssoCode", s.ssoCode, where);
    if (s.maxAttempts < 1)
        Fail(where, "\"maxAttempts\" must be at least 1");
}

DataSet ParseDataSet(const value& data)
{
    if (!data.is_object())
        Fail("data", "must be a JSON object");
    DataSet set;
    // Settings start from the defaults, and only the given members change.
    if (data.has_field("settings"))
        ApplySettings(data.at("settings"), set.settings);
    if (data.has_field("users")) {
        if (!data.at("users").is_array())
            Fail("data", "\"users\" must be an array");
        // ids spans all users, so a credential id must be unique across the whole set; names keys
        // on type and name together, so one name under two user types is allowed.
        std::set<std::string> ids;
        std::set<std::pair<std::string, std::string>> names;
        for (const auto& u : data.at("users").as_array()) {
            // The count of users accepted so far equals the array index, since any rejection
            // throws.
            const std::string where = "user " + std::to_string(set.users.size());
            User user = ParseUser(u, where);
            if (!names.insert({user.userType, user.name}).second)
                Fail(where, "user \"" + user.name + "\" given twice");
            for (const auto& c : user.credentials) {
                if (!ids.insert(c.id).second)
                    Fail(where, "credential \"" + c.id + "\" given twice");
            }
            set.users.push_back(std::move(user));
        }
    }
    return set;
}

value SettingsToJson(const Settings& s)
{
    value v = value::object();
    v["accessTokenLifetime"] = value::number(s.accessTokenLifetime);
    v["maxAttempts"] = value::number(s.maxAttempts);
    v["lockoutMinutes"] = value::number(s.lockoutMinutes);
    v["channelWindowSeconds"] = value::number(s.channelWindowSeconds);
    v["approvalAutoAcceptMs"] = value::number(s.approvalAutoAcceptMs);
    v["oneTimeCodeLifetime"] = value::number(s.oneTimeCodeLifetime);
    v["ssoAutoRedirect"] = value::boolean(s.ssoAutoRedirect);
    v["ssoClientId"] = value::string(s.ssoClientId);
    v["ssoClientSecret"] = value::string(s.ssoClientSecret);
    v["ssoRedirectUri"] = value::string(s.ssoRedirectUri);
    v["ssoScope"] = value::string(s.ssoScope);
    v["ssoState"] = value::string(s.ssoState);
    v["ssoCode"] = value::string(s.ssoCode);
    return v;
}

// Arrays are filled by index assignment with counters that start at 0 for each array, keeping
// source order. Attempt counters and certificates are not written.
value DataSetToJson(const DataSet& data)
{
    value users = value::array();
    std::size_t ui = 0;
    for (const auto& u : data.users) {
        value user = value::object();
        user["userType"] = value::string(u.userType);
        user["user"] = value::string(u.name);
        user["password"] = value::string(u.password);
        user["twoFactorMethod"] = value::string(u.twoFactorMethod);
        user["methodInPreLogin"] = value::boolean(u.methodInPreLogin);
        user["sso"] = value::boolean(u.sso);
        value owner = value::object();
        owner["fullName"] = value::string(u.fullName);
        owner["email"] = value::string(u.email);
        owner["phone"] = value::string(u.phone);
        user["ownerInfo"] = owner;
        value creds = value::array();
        std::size_t ci = 0;
        for (const auto& c : u.credentials) {
            value cred = value::object();
            cred["credentialID"] = value::string(c.id);
            cred["version"] = value::number(c.version);
            cred["authMode"] = value::string(c.authMode);
            cred["SCAL"] = value::number(c.scal);
            cred["multisign"] = value::number(c.multisign);
            cred["remainingSigningCounter"] = value::number(c.remainingSigningCounter);
            cred["authorizationEmail"] = value::string(c.authorizationEmail);
            cred["authorizationPhone"] = value::string(c.authorizationPhone);
            cred["passphrase"] = value::string(c.passphrase);
            cred["commonName"] = value::string(c.commonName);
            cred["purpose"] = value::string(c.purpose);
            cred["status"] = value::string(c.status);
            cred["profileName"] = value::string(c.profileName);
            cred["profileDescription"] = value::string(c.profileDescription);
            cred["validDays"] = value::number(c.validDays);
            creds[ci++] = cred;
        }
        user["credentials"] = creds;
        users[ui++] = user;
    }
    value v = value::object();
    v["settings"] = SettingsToJson(data.settings);
    v["users"] = users;
    return v;
}

}  // namespace localservice
