#include "core/ConfigData.h"

#include "core/InstalledDefaults.h"
#include "core/TextConversion.h"

#include <stdexcept>

using web::json::value;

namespace {

// Looks up a member of an object value; null when the value is not an object or lacks the key.
const value* Member(const value& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto& members = object.as_object();
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

void Put(value& object, const char* key, const std::u16string& text)
{
    object[key] = value::string(WideToUtf8(text));
}

void Put(value& object, const char* key, const std::string& utf8)
{
    // The file is read back as UTF-8: text that is not would make the whole file unreadable,
    // so it fails the conversion (and the save) here.
    Utf8ToWide(utf8);
    object[key] = value::string(utf8);
}

void Put(value& object, const char* key, std::int32_t number)
{
    object[key] = value::number(number);
}

void Put(value& object, const char* key, bool flag)
{
    object[key] = value::boolean(flag);
}

// Each Read takes the member when the value holds it with the expected type, and says so.
bool Read(const value& object, const char* key, std::u16string& text)
{
    const value* v = Member(object, key);
    if (!v || !v->is_string())
        return false;
    try {
        text = Utf8ToWide(v->as_string());
        return true;
    } catch (const std::range_error&) {
        // A string that has no UTF-16 form (an escaped lone surrogate) counts as a wrong type.
        return false;
    }
}

bool Read(const value& object, const char* key, std::string& utf8)
{
    const value* v = Member(object, key);
    if (!v || !v->is_string())
        return false;
    utf8 = v->as_string();
    return true;
}

bool Read(const value& object, const char* key, std::int32_t& number)
{
    const value* v = Member(object, key);
    if (!v || !v->is_integer())
        return false;
    number = static_cast<std::int32_t>(v->as_number().to_int64());
    return true;
}

bool Read(const value& object, const char* key, bool& flag)
{
    const value* v = Member(object, key);
    if (!v || !v->is_boolean())
        return false;
    flag = v->as_bool();
    return true;
}

}  // namespace

namespace {

// The service the installation names; empty when it names none. There is no built-in address:
// a password goes only where the installation or the user's settings say.
std::u16string InstalledServiceUrl(const InstalledDefaults& installed)
{
    try {
        return Utf8ToWide(installed.serviceUrl);
    } catch (const std::range_error&) {
        return {};  // an address that is not UTF-8 reaches no service
    }
}

}  // namespace

RestApiConfig::RestApiConfig()
{
    const InstalledDefaults installed = ReadInstalledDefaults();
    service_url = InstalledServiceUrl(installed);
    channel_sig = installed.channelSignature;
    channel_userpw = installed.channelPassword;
    channel_p12_data = installed.channelP12Data;
    channel_p12_pw = installed.channelPassword;
}

// Each section lists its members once, so that writing and reading cannot drift apart.
template <typename Section, typename Visitor>
void VisitRestApi(Section& s, Visitor&& visit)
{
    visit("service_url", s.service_url);
    visit("username", s.username);
    visit("userpw", s.userpw);
    visit("passcode", s.passcode);
    visit("accessToken", s.accessToken);
    visit("tokenType", s.tokenType);
    visit("loginedTime", s.loginedTime);
    visit("refreshToken", s.refreshToken);
    visit("lifeTime", s.lifeTime);
    visit("owner_fullname", s.owner_fullname);
    visit("owner_email", s.owner_email);
    visit("owner_phoneNo", s.owner_phoneNo);
    visit("channel_code", s.channel_code);
    visit("channel_sig", s.channel_sig);
    visit("channel_username", s.channel_username);
    visit("channel_userpw", s.channel_userpw);
    visit("channel_p12_data", s.channel_p12_data);
    visit("channel_p12_pw", s.channel_p12_pw);
    visit("ssoCode", s.ssoCode);
    visit("ssoState", s.ssoState);
    visit("ssoToken", s.ssoToken);
    visit("ssoTokenType", s.ssoTokenType);
    visit("ssoScope", s.ssoScope);
    visit("ssoCodeChallenge", s.ssoCodeChallenge);
    visit("ssoCodeChallengeMethod", s.ssoCodeChallengeMethod);
    visit("ssoEnabled", s.ssoEnabled);
}

template <typename Section, typename Visitor>
void VisitProxy(Section& s, Visitor&& visit)
{
    visit("enabled", s.enabled);
    visit("auto_detect", s.auto_detect);
    visit("proxy_host", s.proxy_host);
    visit("proxy_port", s.proxy_port);
    visit("proxy_userid", s.proxy_userid);
    visit("proxy_passwd", s.proxy_passwd);
}

template <typename Section, typename Visitor>
void VisitCache(Section& s, Visitor&& visit)
{
    visit("enabled", s.enabled);
    visit("requireLogin", s.requireLogin);
    visit("timeCache", s.timeCache);
    visit("owner_timeCache", s.owner_timeCache);
    visit("owner_cacheEnable", s.owner_cacheEnable);
}

template <typename Section, typename Visitor>
void VisitEntry(Section& s, Visitor&& visit)
{
    visit("container", s.container);
    visit("derEncode", s.derEncode);
    visit("agreementUUID", s.agreementUUID);
    visit("authMode", s.authMode);
    visit("SAD", s.SAD);
    visit("MaxAllow", s.MaxAllow);
    visit("NumSig", s.NumSig);
    visit("cacheEnable", s.cacheEnable);
    visit("SCAL", s.SCAL);
    visit("remainingSigningCounter", s.remainingSigningCounter);
    visit("certProfile", s.certProfile);
    visit("certProfileDesc", s.certProfileDesc);
    visit("validFrom", s.validFrom);
    visit("validTo", s.validTo);
    visit("serialNumber", s.serialNumber);
    visit("purpose", s.purpose);
    visit("authorizationEmail", s.authorizationEmail);
    visit("authorizationPhone", s.authorizationPhone);
    visit("version", s.version);
    visit("subjectDN", s.subjectDN);
}

namespace {

template <typename Section, typename Visit>
value SectionToJson(const Section& section, Visit visitMembers)
{
    value object = value::object();
    visitMembers(section, [&object](const char* key, const auto& member) { Put(object, key, member); });
    return object;
}

// True when the object set every member of the section.
template <typename Section, typename Visit>
bool SectionFromJson(Section& section, const value& object, Visit visitMembers)
{
    if (!object.is_object())
        return false;
    bool all = true;
    visitMembers(section, [&object, &all](const char* key, auto& member) { all = Read(object, key, member) && all; });
    return all;
}

}  // namespace

value RestApiConfig::ToJson() const
{
    return SectionToJson(*this, [](auto& s, auto&& f) { VisitRestApi(s, f); });
}

void RestApiConfig::FromJson(const value& v)
{
    SectionFromJson(*this, v, [](auto& s, auto&& f) { VisitRestApi(s, f); });
    KeepAServiceAddress();
}

void RestApiConfig::KeepAServiceAddress()
{
    // A file saved while the installation named no service holds an empty address: that names
    // none, and the installation's, once it has one, applies.
    if (service_url.empty())
        service_url = InstalledServiceUrl(ReadInstalledDefaults());
}

value ProxyConfig::ToJson() const
{
    return SectionToJson(*this, [](auto& s, auto&& f) { VisitProxy(s, f); });
}

void ProxyConfig::FromJson(const value& v)
{
    SectionFromJson(*this, v, [](auto& s, auto&& f) { VisitProxy(s, f); });
}

value CacheConfig::ToJson() const
{
    return SectionToJson(*this, [](auto& s, auto&& f) { VisitCache(s, f); });
}

void CacheConfig::FromJson(const value& v)
{
    SectionFromJson(*this, v, [](auto& s, auto&& f) { VisitCache(s, f); });
}

value CertStorageEntry::ToJson() const
{
    return SectionToJson(*this, [](auto& s, auto&& f) { VisitEntry(s, f); });
}

void CertStorageEntry::FromJson(const value& v)
{
    SectionFromJson(*this, v, [](auto& s, auto&& f) { VisitEntry(s, f); });
}

void CertStorageFromJson(const value& v, CertStorageList& entries)
{
    if (!v.is_array())
        return;
    const auto& elements = v.as_array();
    std::vector<CertStorageEntry> read(elements.size());
    auto entry = read.begin();
    for (const auto& element : elements)
        (entry++)->FromJson(element);
    entries = CertStorageList(std::move(read));
}

value ConfigData::ToJson() const
{
    value root = value::object();
    root["restAPI"] = restAPI.ToJson();
    root["proxy"] = proxy.ToJson();
    value language = value::object();
    language["langId"] = value::number(langId);
    root["language"] = language;
    root["cache"] = cache.ToJson();
    value storage = value::array(certStorage.size());
    for (size_t i = 0; i < certStorage.size(); ++i)
        storage[i] = certStorage[i].ToJson();
    root["certStorage"] = storage;
    return root;
}

void ConfigData::FromJson(const value& v)
{
    FromJsonComplete(v);
}

bool ConfigData::FromJsonComplete(const value& v)
{
    if (!v.is_object())
        return false;
    bool all = true;
    const auto section = [&v, &all](const char* key) {
        const value* s = Member(v, key);
        all = all && s;
        return s;
    };
    if (const value* s = section("restAPI")) {
        all = SectionFromJson(restAPI, *s, [](auto& r, auto&& f) { VisitRestApi(r, f); }) && all;
        restAPI.KeepAServiceAddress();
    }
    if (const value* s = section("proxy"))
        all = SectionFromJson(proxy, *s, [](auto& r, auto&& f) { VisitProxy(r, f); }) && all;
    if (const value* s = section("language"))
        all = Read(*s, "langId", langId) && all;
    if (const value* s = section("cache"))
        all = SectionFromJson(cache, *s, [](auto& r, auto&& f) { VisitCache(r, f); }) && all;
    if (const value* s = section("certStorage")) {
        // The entries are rebuilt from defaults, so only the array itself has to be there.
        all = s->is_array() && all;
        CertStorageFromJson(*s, certStorage);
    }
    return all;
}

bool HasServiceUrl(const ConfigData& settings)
{
    return settings.restAPI.service_url.find_first_not_of(u" \t\r\n") != std::u16string::npos;
}
