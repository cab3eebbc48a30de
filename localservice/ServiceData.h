// The service's data: users, their credentials and the tunable settings, as loaded from a
// data file (JSON, format in README.md) and as changed by the operations.
#pragma once

#include <ctime>
#include <future>
#include <string>
#include <vector>

#include <cpprest/json.h>

namespace localservice {

// Wrong-attempt counter with a temporary lockout.
struct Attempts {
    int failures = 0;
    std::time_t lockedUntil = 0;
};

// What the service tells of a credential's issued certificate.
struct CertificateFacts {
    std::string der;
    std::string subjectDN, issuerDN, serialNumber, thumbprint, validFrom, validTo;
};

struct Credential {
    std::string id;
    int version = 1;
    std::string authMode = "EXPLICIT";
    int scal = 2;
    int multisign = 1;
    int remainingSigningCounter = -1;
    std::string authorizationEmail;
    std::string authorizationPhone;
    std::string passphrase;
    std::string commonName;
    std::string purpose = "SIGNATURE";
    std::string status = "GOOD";
    std::string profileName = "PERSONAL.1Y";
    std::string profileDescription = "Personal signing certificate, one year";
    int validDays = 365;

    Attempts passphraseAttempts;
    Attempts codeAttempts;

    // The end-entity certificate, issued in the background when the data is loaded so that the
    // service answers at once; the first request that needs it waits for it.
    std::shared_future<CertificateFacts> certificate;
    const CertificateFacts& Certificate() const { return certificate.get(); }
};

struct User {
    std::string userType = "USERNAME";
    std::string name;
    std::string password;
    std::string twoFactorMethod;   // "NONE", "Wenmo", "" or any other text
    bool methodInPreLogin = true;  // false: auth/preLogin names no method, auth/getTwoFactorMethod does
    bool sso = false;
    std::string fullName, email, phone;
    std::vector<Credential> credentials;

    Attempts passwordAttempts;
    Attempts codeAttempts;
};

struct Settings {
    int accessTokenLifetime = 3600;  // seconds
    int maxAttempts = 5;
    int lockoutMinutes = 30;
    int channelWindowSeconds = 300;
    int approvalAutoAcceptMs = -1;  // -1: approvals wait for the control interface
    int oneTimeCodeLifetime = 300;  // seconds
    bool ssoAutoRedirect = false;   // the authorization endpoint redirects at once, without its page
    std::string ssoClientId = "kestrum-manager";
    std::string ssoClientSecret;
    std::string ssoRedirectUri = "http://localhost:8888";
    std::string ssoScope = "openid profile";
    // Fixed values in place of random ones, so that tests can choose what travels: the state
    // the pre-login hands out and the code the identity provider issues (empty: random).
    std::string ssoState;
    std::string ssoCode;
};

struct DataSet {
    Settings settings;
    std::vector<User> users;
};

// Throws std::invalid_argument naming the member at fault.
DataSet ParseDataSet(const web::json::value& data);
void ApplySettings(const web::json::value& changes, Settings& settings);  // only the members given
web::json::value SettingsToJson(const Settings& settings);
web::json::value DataSetToJson(const DataSet& data);

}  // namespace localservice
