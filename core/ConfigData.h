#pragma once
// The settings record: the program's whole persistent state, kept in the settings file as a
// JSON object. Every dialog, page and worker holds its own copy; whoever changes a value loads
// the file into its copy, changes it and saves the whole record.
#include "core/SharedVector.h"

#include <cpprest/json.h>

#include <cstdint>
#include <string>
#include <vector>

struct RestApiConfig {
    RestApiConfig();

    // The signing service's address: the user's own, or else the installation's ("ServiceUrl");
    // empty when neither names one, and then nothing is sent anywhere (HasServiceUrl).
    std::u16string service_url;
    std::u16string username;
    std::u16string userpw;
    std::u16string passcode;
    std::u16string accessToken;
    std::u16string tokenType = u"Bearer";
    std::u16string loginedTime;  // YYYYMMDDhhmmss, local time
    std::u16string refreshToken;
    std::int32_t lifeTime = 0;  // seconds
    std::u16string owner_fullname;
    std::u16string owner_email;
    std::u16string owner_phoneNo;
    // The relying-party channel values are narrow (UTF-8).
    std::string channel_code = "EXTERNAL_RP";
    std::string channel_sig;
    std::string channel_username = "externalRP";
    std::string channel_userpw;
    std::string channel_p12_data;
    std::string channel_p12_pw;
    std::u16string ssoCode;
    std::u16string ssoState;
    std::u16string ssoToken;
    std::u16string ssoTokenType;
    std::u16string ssoScope;
    std::u16string ssoCodeChallenge;
    std::u16string ssoCodeChallengeMethod;
    bool ssoEnabled = false;

    web::json::value ToJson() const;
    void FromJson(const web::json::value& value);
    // An empty service_url (one read from a file that names none) becomes the installation's.
    void KeepAServiceAddress();
    bool operator==(const RestApiConfig&) const = default;
};

struct ProxyConfig {
    bool enabled = true;
    bool auto_detect = true;
    std::u16string proxy_host;
    std::int32_t proxy_port = 80;
    std::u16string proxy_userid;
    std::u16string proxy_passwd;

    web::json::value ToJson() const;
    void FromJson(const web::json::value& value);
    bool operator==(const ProxyConfig&) const = default;
};

struct CacheConfig {
    bool enabled = true;
    bool requireLogin = true;
    std::int32_t timeCache = 15;
    std::int32_t owner_timeCache = 0;  // minutes a sign-in stays valid; -1 without limit
    bool owner_cacheEnable = true;

    web::json::value ToJson() const;
    void FromJson(const web::json::value& value);
    bool operator==(const CacheConfig&) const = default;
};

struct CertStorageEntry {
    std::u16string container;
    std::u16string derEncode;  // base64 of the certificate's DER
    std::u16string agreementUUID;
    std::u16string authMode;
    std::u16string SAD;
    std::int32_t MaxAllow = 0;
    std::int32_t NumSig = 0;
    bool cacheEnable = true;
    std::int32_t SCAL = 1;
    std::int32_t remainingSigningCounter = -1;
    std::u16string certProfile;
    std::u16string certProfileDesc;
    std::u16string validFrom;
    std::u16string validTo;
    std::u16string serialNumber;
    std::u16string purpose;
    std::u16string authorizationEmail;
    std::u16string authorizationPhone;
    std::int32_t version = 0;
    std::u16string subjectDN;

    web::json::value ToJson() const;
    void FromJson(const web::json::value& value);
    bool operator==(const CertStorageEntry&) const = default;
};

// The stored credentials; copies of a record share them until one copy changes them.
using CertStorageList = SharedVector<CertStorageEntry>;

// Rebuilds the sequence from a JSON array: one default entry per element, filled from it.
// Anything but an array leaves the sequence as it is.
void CertStorageFromJson(const web::json::value& value, CertStorageList& entries);

inline constexpr std::int32_t kLangEnglish = 1033;
inline constexpr std::int32_t kLangVietnamese = 1066;

struct ConfigData {
    RestApiConfig restAPI;
    ProxyConfig proxy;
    std::int32_t langId = kLangEnglish;
    CacheConfig cache;
    CertStorageList certStorage;

    // Sorted keys, so the serialised text never depends on insertion order.
    web::json::value ToJson() const;
    // Overwrites what the value holds with the expected types; everything else is kept.
    void FromJson(const web::json::value& value);
    // FromJson; true when the value held every member with its expected type, so that nothing
    // of what the record held before is left.
    bool FromJsonComplete(const web::json::value& value);

    // Fills the record from the settings file; false with the record unchanged on any failure.
    bool LoadFromFile();
    // ToJson, serialise, SaveConfigFile.
    bool Save() const;

    bool operator==(const ConfigData&) const = default;
};

// True when the record names a signing service to send to (an address that is not blank).
bool HasServiceUrl(const ConfigData& settings);
