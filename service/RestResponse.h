#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <cpprest/json.h>

// Every FromJson below reads a key only when it is present with the expected JSON type and
// leaves the member unchanged otherwise; a value that is not an object changes nothing.

// One element of a reply's "certs" list.
struct CredentialSummary {
    std::u16string issuerDN;
    std::u16string purpose;
    std::u16string serialNumber;
    std::u16string subjectDN;
    std::u16string credentialID;
    std::u16string validFrom;
    std::u16string validTo;
    std::int32_t multisign = 1;
    std::int32_t remainingSigningCounter = -1;
    std::int32_t version = 0;

    void FromJson(const web::json::value& json);
};

struct CertificateProfile {
    std::u16string description;
    std::u16string name;

    void FromJson(const web::json::value& json);
};

// The "cert" object of a reply.
struct CertificateInfo {
    CertificateProfile certificateProfile;
    std::u16string issuerDN;
    std::vector<std::string> certificates;  // base64 DER, chain order, UTF-8
    std::u16string purpose;
    std::u16string serialNumber;
    std::u16string status;
    std::u16string subjectDN;
    std::u16string thumbprint;
    std::u16string validFrom;
    std::u16string validTo;
    std::int32_t version = 0;

    // Throws web::json::json_exception when a "certificates" element is not a string, and
    // std::range_error when one is not UTF-8.
    void FromJson(const web::json::value& json);
};

// The "ownerInfo" object of a reply.
struct OwnerInfo {
    std::u16string email;
    std::u16string fullName;
    std::u16string oauth2;
    std::u16string phone;

    void FromJson(const web::json::value& json);
};

// The "sso" object of a reply.
struct OAuth2Info {
    std::u16string authUrl;
    std::u16string tokenUrl;
    std::u16string clientId;
    std::u16string clientSecret;
    std::u16string directEnabled;
    std::u16string accessType;
    std::u16string accountId;
    std::u16string redirectUri;

    void FromJson(const web::json::value& json);
};

// The parsed reply of any operation of the signing service.
struct RestResponse {
    std::int32_t error = 0;
    std::u16string errorDescription;
    std::u16string responseID;
    std::u16string twoFactorMethod;
    std::u16string accessToken;
    std::u16string refreshToken;
    std::int32_t expiresIn = 0;
    std::int32_t remainingCounter = 0;
    std::int32_t tempLockoutDuration = 0;
    std::vector<CredentialSummary> certs;
    CertificateInfo cert;
    OwnerInfo ownerInfo;
    std::int32_t SCAL = 0;
    std::u16string authMode;
    std::vector<std::u16string> authModes;
    std::u16string createdRP;
    std::int32_t multisign = 0;
    std::u16string sharedMode;
    std::int32_t remainingSigningCounter = 0;
    std::u16string authorizationEmail;
    std::u16string authorizationPhone;
    std::u16string SAD;
    OAuth2Info sso;
    std::u16string scope;
    std::u16string state;
    bool ssoEnabled = false;
    std::u16string codeChallenge;
    std::u16string codeChallengeMethod;

    // Never reports an error, but an "authModes" or "cert"."certificates" element that is
    // not a string throws web::json::json_exception, and a text that is not UTF-8 (a
    // certificate's as any other) throws std::range_error. Test a reply for null before parsing
    // it: null leaves error at 0, which reads as success.
    void FromJson(const web::json::value& reply);
};

// Empties the list, then appends one entry per array element (non-objects give an entry
// with the constructor values).
void ParseCredentialList(const web::json::array& array, std::vector<CredentialSummary>& list);

// The process-wide reply record of the mobile-app approval wait.
extern RestResponse g_approvalResponse;
