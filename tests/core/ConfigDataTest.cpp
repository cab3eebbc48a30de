/*
 * Checks ConfigData, the settings record, against its JSON form in web::json. ToJson must write a
 * compact object whose keys are sorted at every level, with each certStorage entry as its own
 * sorted object. FromJson must change only the members whose JSON value has the expected type, and
 * the tests compare whole records before and after to show that nothing else moves. The channel
 * defaults and the service address come from the TestInstallation a test sets up. Writing a record
 * and reading the text back must give an equal record.
 */
#include "core/ConfigData.h"

#include "app/gallery/installation/TestInstallation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using web::json::value;

// Collects every quoted name of letters, digits and underscores that is followed by a colon, in
// the order it appears, so the keys of nested objects count as well.
std::vector<std::string> KeysInOrder(const std::string& objectText)
{
    std::vector<std::string> keys;
    const std::regex key("\"([A-Za-z0-9_]+)\":");
    for (auto it = std::sregex_iterator(objectText.begin(), objectText.end(), key); it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

TEST(ConfigData, DefaultRecordIsWrittenWithSortedKeysCompactly)
{
    TestInstallation installation;
    const ConfigData config;
    const std::string text = config.ToJson().serialize();
    EXPECT_EQ(std::string::npos, text.find(' '));
    // Keys sort by byte value, so "cache" comes before "certStorage" and, in an entry below,
    // capitals such as "SCAL" come before "agreementUUID".
    EXPECT_EQ(0u,
              text.find("{\"cache\":{\"enabled\":true,\"owner_cacheEnable\":true,\"owner_timeCache\":0,"
                        "\"requireLogin\":true,\"timeCache\":15},\"certStorage\":[],\"language\":{\"langId\":1033},"
                        "\"proxy\":{\"auto_detect\":true,\"enabled\":true,\"proxy_host\":\"\",\"proxy_passwd\":\"\","
                        "\"proxy_port\":80,\"proxy_userid\":\"\"},\"restAPI\":{"))
        << text;
    // 11 is the length of "restAPI":{ with its quotes, colon and brace; restAPI is the last
    // top-level key, so the rest holds only its keys.
    const std::string restApi = text.substr(text.find("\"restAPI\":{") + 11);
    // A key that is a prefix of another sorts first: "ssoCode" comes before "ssoCodeChallenge".
    const std::vector<std::string> expected = {"accessToken",      "channel_code",
                                               "channel_p12_data", "channel_p12_pw",
                                               "channel_sig",      "channel_username",
                                               "channel_userpw",   "lifeTime",
                                               "loginedTime",      "owner_email",
                                               "owner_fullname",   "owner_phoneNo",
                                               "passcode",         "refreshToken",
                                               "service_url",      "ssoCode",
                                               "ssoCodeChallenge", "ssoCodeChallengeMethod",
                                               "ssoEnabled",       "ssoScope",
                                               "ssoState",         "ssoToken",
                                               "ssoTokenType",     "tokenType",
                                               "username",         "userpw"};
    EXPECT_EQ(expected, KeysInOrder(restApi));
    EXPECT_NE(std::string::npos, text.find("\"ssoEnabled\":false"));
    EXPECT_NE(std::string::npos, text.find("\"tokenType\":\"Bearer\""));
    EXPECT_NE(std::string::npos, text.find("\"lifeTime\":0"));
}

TEST(ConfigData, CertStorageEntriesAreWrittenWithSortedKeys)
{
    ConfigData config;
    config.certStorage.emplace_back();
    // A default entry is built and written without any installation.
    const std::string text = config.certStorage[0].ToJson().serialize();
    const std::vector<std::string> expected = {"MaxAllow",
                                               "NumSig",
                                               "SAD",
                                               "SCAL",
                                               "agreementUUID",
                                               "authMode",
                                               "authorizationEmail",
                                               "authorizationPhone",
                                               "cacheEnable",
                                               "certProfile",
                                               "certProfileDesc",
                                               "container",
                                               "derEncode",
                                               "purpose",
                                               "remainingSigningCounter",
                                               "serialNumber",
                                               "subjectDN",
                                               "validFrom",
                                               "validTo",
                                               "version"};
    EXPECT_EQ(expected, KeysInOrder(text));
    // An entry's defaults are SCAL 1, remainingSigningCounter -1 and cacheEnable true.
    EXPECT_NE(std::string::npos, text.find("\"SCAL\":1"));
    EXPECT_NE(std::string::npos, text.find("\"remainingSigningCounter\":-1"));
    EXPECT_NE(std::string::npos, text.find("\"cacheEnable\":true"));
}

TEST(ConfigData, DefaultChannelValuesComeFromTheInstallation)
{
    TestInstallation installation;
    const ConfigData config;
    EXPECT_EQ(installation.ChannelSignature(), config.restAPI.channel_sig);
    // The signature is taken whole from the installation, 344 characters.
    EXPECT_EQ(344u, config.restAPI.channel_sig.size());
    EXPECT_EQ(installation.ChannelP12Base64(), config.restAPI.channel_p12_data);
    EXPECT_EQ(installation.ChannelPassword(), config.restAPI.channel_userpw);
    EXPECT_EQ(installation.ChannelPassword(), config.restAPI.channel_p12_pw);
    EXPECT_EQ("EXTERNAL_RP", config.restAPI.channel_code);
    EXPECT_EQ("externalRP", config.restAPI.channel_username);
}

// The installation may name the service a fresh record uses; a settings file that names its own
// keeps it, and one that names none (or an empty one, as a record saved without any) takes the
// installation's. No address is built in: with neither, the record names none.
TEST(ConfigData, TheServiceAddressComesFromTheInstallationUnlessTheRecordHasItsOwn)
{
    struct Case {
        const char* what;
        std::optional<std::string> installed;
        const char* settingsJson;  // null: a fresh record, no settings file read
        std::u16string expected;
    };
    const std::u16string none;
    const std::u16string installed = u"https://signing.example:8443/rssp/v1";
    const std::vector<Case> cases = {
        {"no installed address", std::nullopt, nullptr, none},
        {"an installed address", "https://signing.example:8443/rssp/v1", nullptr, installed},
        {"an installed address that is not UTF-8",
         "https://sign\xff"
         "ing.example/rssp/v1",
         nullptr, none},
        {"a settings file with its own address", "https://signing.example:8443/rssp/v1",
         R"({"restAPI":{"service_url":"http://127.0.0.1:9000/rssp/v1"}})", u"http://127.0.0.1:9000/rssp/v1"},
        {"a settings file without an address", "https://signing.example:8443/rssp/v1",
         R"({"restAPI":{"username":"alice"}})", installed},
        {"a settings file with an empty address", "https://signing.example:8443/rssp/v1",
         R"({"restAPI":{"service_url":""}})", installed},
        {"neither names one", std::nullopt, R"({"restAPI":{"service_url":""}})", none},
    };
    // One installation serves every case; each case sets the machine value, or clears it with
    // nullopt, before a new record reads it.
    TestInstallation installation;
    for (const Case& c : cases) {
        installation.SetMachineValue("ServiceUrl", c.installed);
        // Built after the value is set, since a fresh record takes its address from the
        // installation.
        ConfigData config;
        if (c.settingsJson != nullptr)
            config.FromJson(value::parse(c.settingsJson));
        EXPECT_EQ(c.expected, config.restAPI.service_url) << c.what;
    }
}

// A record with non-default values everywhere, so that "left unchanged" is visible.
ConfigData SampleRecord()
{
    // Every value set here differs from its default, so a read that resets a member to its default
    // shows up as a difference.
    ConfigData c;
    c.restAPI.username = u"alice";
    c.restAPI.lifeTime = 42;
    c.restAPI.ssoEnabled = true;
    c.restAPI.channel_code = "RP";
    c.proxy.enabled = false;
    c.proxy.proxy_port = 3128;
    c.langId = 1066;
    c.cache.owner_timeCache = 30;
    CertStorageEntry entry;
    entry.agreementUUID = u"cred-1";
    entry.version = 3;
    entry.SCAL = 2;
    // The entry's SCAL of 2 differs from the default of 1, which the case with "SCAL":"3" relies
    // on.
    c.certStorage = {entry};
    return c;
}

TEST(ConfigData, ReadingFollowsTheTypeRules)
{
    struct Case {
        const char* json;
        std::function<void(ConfigData&)> change;  // what the read changes in the sample record
    };
    // Integers are taken only from JSON integers, negatives included; 3600.0, 36e2, "3600" and
    // null are ignored. Strings come only from strings and booleans only from booleans, so 0 is
    // not false. A section is read only when it is an object, unknown keys are skipped, and a
    // top-level array or string changes nothing. A certStorage array replaces the whole list,
    // while an object there is ignored. Each element starts as a default entry, so a non-object
    // becomes a default entry and "SCAL":"3" leaves SCAL at 1 rather than the sample's 2.
    const Case cases[] = {
        {R"({"restAPI":{"lifeTime":3600}})", [](ConfigData& c) { c.restAPI.lifeTime = 3600; }},
        {R"({"restAPI":{"lifeTime":3600.0}})", [](ConfigData&) {}},
        {R"({"restAPI":{"lifeTime":"3600"}})", [](ConfigData&) {}},
        {R"({"restAPI":{"lifeTime":null}})", [](ConfigData&) {}},
        {R"({"restAPI":{"lifeTime":36e2}})", [](ConfigData&) {}},
        {R"({"restAPI":{"lifeTime":-5}})", [](ConfigData& c) { c.restAPI.lifeTime = -5; }},
        {R"({"restAPI":{"username":null,"userpw":7,"passcode":["x"]}})", [](ConfigData&) {}},
        {R"({"restAPI":{"ssoEnabled":0}})", [](ConfigData&) {}},
        {R"({"restAPI":{"ssoEnabled":false}})", [](ConfigData& c) { c.restAPI.ssoEnabled = false; }},
        {R"({"restAPI":[{"username":"bob"}]})", [](ConfigData&) {}},
        {R"({"restAPI":{"username":"bob","bogus":1},"bogus":{"username":"eve"}})",
         [](ConfigData& c) { c.restAPI.username = u"bob"; }},
        {R"({"language":{"langId":1033}})", [](ConfigData& c) { c.langId = 1033; }},
        {R"({"language":{"langId":"1033"}})", [](ConfigData&) {}},
        {R"({"language":1033})", [](ConfigData&) {}},
        {R"({"proxy":{"enabled":true,"proxy_port":8080}})",
         [](ConfigData& c) {
             c.proxy.enabled = true;
             c.proxy.proxy_port = 8080;
         }},
        {R"({"cache":{"owner_timeCache":-1,"requireLogin":false}})",
         [](ConfigData& c) {
             c.cache.owner_timeCache = -1;
             c.cache.requireLogin = false;
         }},
        {R"({"cache":"x","proxy":null})", [](ConfigData&) {}},
        {R"({"certStorage":[]})", [](ConfigData& c) { c.certStorage.clear(); }},
        {R"({})", [](ConfigData&) {}},
        {R"({"certStorage":{"agreementUUID":"x"}})", [](ConfigData&) {}},
        {R"({"certStorage":[5,{}]})",
         [](ConfigData& c) {
             c.certStorage = {CertStorageEntry{}, CertStorageEntry{}};
         }},
        {R"({"certStorage":[{"agreementUUID":"c2","version":9,"SCAL":"3"}]})",
         [](ConfigData& c) {
             CertStorageEntry e;
             e.agreementUUID = u"c2";
             e.version = 9;
             c.certStorage = {e};
         }},
        {R"([{"restAPI":{"username":"bob"}}])", [](ConfigData&) {}},
        {R"("text")", [](ConfigData&) {}},
        {R"({"restAPI":{"owner_fullname":"Nguy\u1ec5n V\u0103n A","channel_code":"M\u00e3"}})",
         [](ConfigData& c) {
             c.restAPI.owner_fullname = u"Nguyễn Văn A";
             c.restAPI.channel_code = "Mã";
         }},
    };
    for (const auto& c : cases) {
        // Each case reads into a fresh sample and compares the result with a sample changed only
        // as the case states, so any other member that moved makes the records unequal.
        ConfigData actual = SampleRecord();
        actual.FromJson(value::parse(c.json));
        ConfigData expected = SampleRecord();
        c.change(expected);
        EXPECT_EQ(expected, actual) << c.json;
    }
}

TEST(ConfigData, EntriesReadFromElementsStartFromDefaults)
{
    ConfigData c;
    // The number 5 and the empty object both become entries with every default.
    c.FromJson(value::parse(R"({"certStorage":[5,{}]})"));
    ASSERT_EQ(2u, c.certStorage.size());
    for (const auto& e : c.certStorage) {
        EXPECT_EQ(1, e.SCAL);
        EXPECT_EQ(-1, e.remainingSigningCounter);
        EXPECT_TRUE(e.cacheEnable);
    }
}

TEST(ConfigData, WriteAndReadBackGivesAnEqualRecord)
{
    TestInstallation installation;
    ConfigData original = SampleRecord();
    // A character outside the Basic Multilingual Plane, stored as a surrogate pair, must survive
    // serialize and parse.
    original.restAPI.owner_fullname = u"Trần Thị Bích Ngọc 😀";
    original.restAPI.channel_sig = "chữ ký";
    original.certStorage.push_back(CertStorageEntry{});
    original.certStorage.back().subjectDN = u"CN=Lê Văn Tám, O=Công ty";

    ConfigData read;
    // The reading record starts with three entries, so equality shows the two written entries
    // replace the list rather than merge into it.
    read.certStorage = {CertStorageEntry{}, CertStorageEntry{}, CertStorageEntry{}};
    read.FromJson(value::parse(original.ToJson().serialize()));
    EXPECT_EQ(original, read);

    // The defaults, including the values taken from the installation, also round-trip unchanged.
    ConfigData defaults;
    ConfigData readDefaults;
    readDefaults.FromJson(value::parse(defaults.ToJson().serialize()));
    EXPECT_EQ(defaults, readDefaults);
}

}  // namespace
