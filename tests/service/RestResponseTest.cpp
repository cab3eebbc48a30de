/*
 * Tests how RestResponse::FromJson copies a parsed reply into its fields. A key is read only when
 * its value has the JSON type its field expects; otherwise the field keeps what it held, so a
 * second parse into the same record overwrites only well-typed keys. The nested records ownerInfo,
 * sso and cert, and each element of the certs list, follow the same rule. A null or non-object top
 * level changes nothing. A non-string element inside a string list throws
 * web::json::json_exception instead of being skipped.
 */
#include <gtest/gtest.h>

#include "service/RestResponse.h"

namespace {

using web::json::value;

// value::parse throws on malformed text, so every input given here must be valid JSON; the record
// starts default-constructed.
RestResponse Parsed(const char* json)
{
    RestResponse response;
    response.FromJson(value::parse(json));
    return response;
}

struct IntCase {
    const char* json;
    std::int32_t expected;
};

class ErrorCodeReading : public testing::TestWithParam<IntCase> {};

// Only a JSON integer sets error. A string, a fractional number, a boolean, null, an array, a
// missing key or a top level that is not an object all leave the default 0.
TEST_P(ErrorCodeReading, TakesOnlyIntegerNumbers)
{
    EXPECT_EQ(Parsed(GetParam().json).error, GetParam().expected);
}

// 3000.5 is a number but not an integer, so it yields 0 rather than being truncated to 3000.
INSTANTIATE_TEST_SUITE_P(Types, ErrorCodeReading,
                         testing::Values(IntCase{R"({"error":3000})", 3000}, IntCase{R"({"error":-1})", -1},
                                         IntCase{R"({"error":"3000"})", 0}, IntCase{R"({"error":3000.5})", 0},
                                         IntCase{R"({"error":true})", 0}, IntCase{R"({"error":null})", 0},
                                         IntCase{R"({"error":[3000]})", 0}, IntCase{R"({})", 0},
                                         IntCase{R"([{"error":3000}])", 0}, IntCase{R"(3000)", 0}));

// Every key FromJson reads, each with the type it is read as. Text lands in UTF-16 fields, so the
// UTF-8 name with Vietnamese letters must come through decoded. Numbers land in integer fields,
// and ssoEnabled in a bool.
TEST(RestResponse, EveryTopLevelKeyWithItsType)
{
    const RestResponse r = Parsed(R"({
        "error": 3002, "errorDescription": "locked", "responseID": "resp-1", "twoFactorMethod": "WENMO",
        "accessToken": "at", "refreshToken": "rt", "expiresIn": 3600, "remainingCounter": 2,
        "tempLockoutDuration": 300, "SCAL": 2, "authMode": "EXPLICIT", "authModes": ["PIN", "OTP"],
        "createdRP": "RP", "multisign": 5, "sharedMode": "owner", "remainingSigningCounter": 99,
        "authorizationEmail": "a@example.com", "authorizationPhone": "0900", "SAD": "sad",
        "scope": "openid", "state": "st", "ssoEnabled": true, "codeChallenge": "cc", "codeChallengeMethod": "S256",
        "ownerInfo": {"email": "o@example.com", "fullName": "Trần Thị B", "oauth2": "x", "phone": "0911"},
        "sso": {"authUrl": "https://idp/auth", "tokenUrl": "https://idp/token", "clientId": "cid",
                "clientSecret": "sec", "directEnabled": "true", "accessType": "offline", "accountId": "acc",
                "redirectUri": "http://localhost:8888"},
        "cert": {"certificateProfile": {"description": "desc", "name": "prof"}, "issuerDN": "CN=CA",
                 "certificates": ["MIIA", "MIIB"], "purpose": "SIGN", "serialNumber": "01", "status": "GOOD",
                 "subjectDN": "CN=User", "thumbprint": "ab", "validFrom": "2024", "validTo": "2026", "version": 3}
    })");
    EXPECT_EQ(r.error, 3002);
    EXPECT_EQ(r.errorDescription, u"locked");
    EXPECT_EQ(r.responseID, u"resp-1");
    EXPECT_EQ(r.twoFactorMethod, u"WENMO");
    EXPECT_EQ(r.accessToken, u"at");
    EXPECT_EQ(r.refreshToken, u"rt");
    EXPECT_EQ(r.expiresIn, 3600);
    EXPECT_EQ(r.remainingCounter, 2);
    EXPECT_EQ(r.tempLockoutDuration, 300);
    EXPECT_EQ(r.SCAL, 2);
    EXPECT_EQ(r.authMode, u"EXPLICIT");
    EXPECT_EQ(r.authModes, (std::vector<std::u16string>{u"PIN", u"OTP"}));
    EXPECT_EQ(r.createdRP, u"RP");
    EXPECT_EQ(r.multisign, 5);
    EXPECT_EQ(r.sharedMode, u"owner");
    EXPECT_EQ(r.remainingSigningCounter, 99);
    EXPECT_EQ(r.authorizationEmail, u"a@example.com");
    EXPECT_EQ(r.authorizationPhone, u"0900");
    EXPECT_EQ(r.SAD, u"sad");
    EXPECT_EQ(r.scope, u"openid");
    EXPECT_EQ(r.state, u"st");
    EXPECT_TRUE(r.ssoEnabled);
    EXPECT_EQ(r.codeChallenge, u"cc");
    EXPECT_EQ(r.codeChallengeMethod, u"S256");
    EXPECT_EQ(r.ownerInfo.email, u"o@example.com");
    EXPECT_EQ(r.ownerInfo.fullName, u"Trần Thị B");
    EXPECT_EQ(r.ownerInfo.oauth2, u"x");
    EXPECT_EQ(r.ownerInfo.phone, u"0911");
    EXPECT_EQ(r.sso.authUrl, u"https://idp/auth");
    EXPECT_EQ(r.sso.tokenUrl, u"https://idp/token");
    EXPECT_EQ(r.sso.clientId, u"cid");
    EXPECT_EQ(r.sso.clientSecret, u"sec");
    // directEnabled is read as text, so the reply's "true" stays a string here.
    EXPECT_EQ(r.sso.directEnabled, u"true");
    EXPECT_EQ(r.sso.accessType, u"offline");
    EXPECT_EQ(r.sso.accountId, u"acc");
    EXPECT_EQ(r.sso.redirectUri, u"http://localhost:8888");
    EXPECT_EQ(r.cert.certificateProfile.description, u"desc");
    EXPECT_EQ(r.cert.certificateProfile.name, u"prof");
    EXPECT_EQ(r.cert.issuerDN, u"CN=CA");
    // Certificate entries, unlike the other texts, are kept as narrow std::string.
    EXPECT_EQ(r.cert.certificates, (std::vector<std::string>{"MIIA", "MIIB"}));
    EXPECT_EQ(r.cert.purpose, u"SIGN");
    EXPECT_EQ(r.cert.serialNumber, u"01");
    EXPECT_EQ(r.cert.status, u"GOOD");
    EXPECT_EQ(r.cert.subjectDN, u"CN=User");
    EXPECT_EQ(r.cert.thumbprint, u"ab");
    EXPECT_EQ(r.cert.validFrom, u"2024");
    EXPECT_EQ(r.cert.validTo, u"2026");
    EXPECT_EQ(r.cert.version, 3);
}

// These are the defaults of a record nothing was read into.
TEST(RestResponse, EmptyObjectLeavesAnEmptyRecord)
{
    const RestResponse r = Parsed("{}");
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.errorDescription.empty());
    EXPECT_TRUE(r.certs.empty());
    EXPECT_TRUE(r.cert.certificates.empty());
    EXPECT_EQ(r.cert.version, 0);
    EXPECT_FALSE(r.ssoEnabled);
}

TEST(RestResponse, SecondParseOverwritesOnlyWellTypedKeys)
{
    RestResponse r = Parsed(R"({"error":3000,"remainingCounter":4,"accessToken":"first","ownerInfo":{"email":"e"}})");
    // error 0 is an integer, so it overwrites 3000. accessToken 7, remainingCounter "2", ownerInfo
    // "text" and ssoEnabled "true" have the wrong types, so the first parse's values stay, and
    // ssoEnabled keeps its default false.
    r.FromJson(
        value::parse(R"({"error":0,"accessToken":7,"remainingCounter":"2","ownerInfo":"text","ssoEnabled":"true"})"));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.remainingCounter, 4);
    EXPECT_EQ(r.accessToken, u"first");
    EXPECT_EQ(r.ownerInfo.email, u"e");
    EXPECT_FALSE(r.ssoEnabled);
}

TEST(RestResponse, NullOrNonObjectChangesNothing)
{
    RestResponse r = Parsed(R"({"error":3039})");
    // Null, an array and a string at the top level are each ignored without throwing, so error
    // stays 3039.
    r.FromJson(value::null());
    r.FromJson(value::parse(R"(["error", 0])"));
    r.FromJson(value::string("x"));
    EXPECT_EQ(r.error, 3039);
}

TEST(RestResponse, CertsKeepsNonObjectElementsAsDefaultEntries)
{
    // The second element, 5, is not an object; the third has version as the string "9".
    RestResponse r = Parsed(R"({"certs":[{"credentialID":"c1","multisign":3,"remainingSigningCounter":10,"version":2,
        "issuerDN":"I","subjectDN":"S","serialNumber":"N","purpose":"P","validFrom":"F","validTo":"T"},
        5, {"credentialID":"c3","version":"9"}]})");
    // A non-object element still adds an entry, so certs keeps one entry per array element: three
    // here.
    ASSERT_EQ(r.certs.size(), 3u);
    const CredentialSummary& first = r.certs[0];
    EXPECT_EQ(first.credentialID, u"c1");
    EXPECT_EQ(first.multisign, 3);
    EXPECT_EQ(first.remainingSigningCounter, 10);
    EXPECT_EQ(first.version, 2);
    EXPECT_EQ(first.issuerDN, u"I");
    EXPECT_EQ(first.subjectDN, u"S");
    EXPECT_EQ(first.serialNumber, u"N");
    EXPECT_EQ(first.purpose, u"P");
    EXPECT_EQ(first.validFrom, u"F");
    EXPECT_EQ(first.validTo, u"T");
    const CredentialSummary& second = r.certs[1];
    // A default CredentialSummary has multisign 1, remainingSigningCounter -1, version 0 and an
    // empty credentialID.
    EXPECT_EQ(second.multisign, 1);
    EXPECT_EQ(second.remainingSigningCounter, -1);
    EXPECT_EQ(second.version, 0);
    EXPECT_TRUE(second.credentialID.empty());
    EXPECT_EQ(r.certs[2].credentialID, u"c3");
    // "9" is a string, so version stays at its default 0 while credentialID is still read.
    EXPECT_EQ(r.certs[2].version, 0);

    // A later list replaces the earlier one; a "certs" that is not an array keeps it.
    r.FromJson(value::parse(R"({"certs":[{"credentialID":"only"}]})"));
    ASSERT_EQ(r.certs.size(), 1u);
    r.FromJson(value::parse(R"({"certs":{"credentialID":"x"}})"));
    ASSERT_EQ(r.certs.size(), 1u);
    EXPECT_EQ(r.certs[0].credentialID, u"only");
    r.FromJson(value::parse(R"({"certs":[]})"));
    EXPECT_TRUE(r.certs.empty());
}

TEST(RestResponse, NonStringInStringListsThrowsTheJsonTypeError)
{
    RestResponse r;
    // A wrong element type inside a string list is not skipped like a wrong key type: reading it
    // throws. Callers of FromJson must therefore be ready for json_exception, whether the element
    // is a number or null.
    EXPECT_THROW(r.FromJson(value::parse(R"({"authModes":["PIN", 5]})")), web::json::json_exception);
    RestResponse s;
    EXPECT_THROW(s.FromJson(value::parse(R"({"cert":{"certificates":["MIIA", null]}})")), web::json::json_exception);
}

TEST(RestResponse, NestedRecordsReadAlone)
{
    CertificateInfo info;
    // CertificateInfo reads alone by the same rules: a flat string for certificateProfile, 1.5 for
    // version and a string for certificates are each ignored.
    info.FromJson(value::parse(R"({"certificateProfile":"flat","version":1.5,"certificates":"MIIA"})"));
    EXPECT_TRUE(info.certificateProfile.name.empty());
    EXPECT_EQ(info.version, 0);
    EXPECT_TRUE(info.certificates.empty());

    OAuth2Info sso;
    // directEnabled is taken only as a JSON string, so a boolean true leaves it empty while
    // clientId is still read.
    sso.FromJson(value::parse(R"({"directEnabled":true,"clientId":"c"})"));
    EXPECT_TRUE(sso.directEnabled.empty());
    EXPECT_EQ(sso.clientId, u"c");
}

}  // namespace
