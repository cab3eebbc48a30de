// The service's data folder (--state): a restarted service still honours the tokens it issued,
// keeps the changes made to accounts and credentials and its test PKI, and refuses to start
// from a folder whose files are damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/files/TempFolder.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using web::json::value;

// Adds each pair as a string member to the base body; a repeated key keeps the later value.
value Body(std::initializer_list<std::pair<const char*, std::string>> members)
{
    value body = ProtocolClient::Base();
    for (const auto& [key, text] : members)
        body[key] = value::string(text);
    return body;
}

// Serial number of each listed credential.
std::map<std::string, std::string> ListedSerials(const ProtocolReply& list)
{
    // Keyed by credentialID, so comparing two lists ignores their order; a repeated ID keeps its
    // last serial.
    std::map<std::string, std::string> serials;
    for (const auto& c : list.json.at("certs").as_array()) {
        serials[c.at("credentialID").as_string()] = c.at("serialNumber").as_string();
    }
    return serials;
}

std::string FileText(const fs::path& file)
{
    // Binary mode keeps the bytes unchanged, so damaged content can be compared exactly.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StateFolderTest : public ::testing::Test {
protected:
    // Each call builds fresh options that point --state at the same subfolder, so every service in
    // one test shares that folder.
    LocalService::Options Options() const
    {
        LocalService::Options options;
        options.extraArguments = {"--state", (m_folder.path() / "state").string()};
        return options;
    }

    TempFolder m_folder;
};

TEST_F(StateFolderTest, ARestartedServiceHonoursItsTokensAndKeepsChangesAndPki)
{
    LocalService service(Options());
    ProtocolClient client(service);
    const value session = client.SignIn("an.nguyen", "Demo@2024pw");
    const std::string bearer = ProtocolClient::Bearer(session);
    // A second session of the same user, revoked before the restart, to show that the revocation
    // outlives it.
    const std::string revoked = ProtocolClient::Bearer(client.SignIn("an.nguyen", "Demo@2024pw"));
    const ProtocolReply before = client.Post("credentials/list", ProtocolClient::Base(), bearer);
    ASSERT_EQ(before.Error(), 0) << before.text;
    const std::string rootBefore = service.TlsRootPem();

    // The password change happens through the first session, whose access token still works after
    // the restart.
    auto change = Body({{"oldPassword", "Demo@2024pw"}, {"newPassword", "Changed@2025pw"}});
    ASSERT_EQ(client.Post("owner/changePassword", change, bearer).Error(), 0);
    // substr(7) drops the seven characters of "Bearer " to leave the bare token; tokenType 0 goes
    // with an access token.
    auto revoke = Body({{"token", revoked.substr(7)}});
    revoke["tokenType"] = value::number(0);
    ASSERT_EQ(client.Post("auth/revoke", revoke, revoked).Error(), 0);

    // The --state folder survives the restart, so tokens, revocations, account changes and the PKI
    // must all come back from it.
    service.Restart();

    // The same access token, the same certificates from the same root.
    const ProtocolReply after = client.Post("credentials/list", ProtocolClient::Base(), bearer);
    ASSERT_EQ(after.Error(), 0) << after.text;
    EXPECT_EQ(ListedSerials(after), ListedSerials(before));
    EXPECT_EQ(service.TlsRootPem(), rootBefore);
    EXPECT_EQ(client.Post("credentials/list", ProtocolClient::Base(), revoked).Error(), 1002);
    // The refresh token renews; the changed password holds.
    const ProtocolReply renewal =
        client.Post("auth/login", client.LoginBody(), "Bearer " + session.at("refreshToken").as_string());
    EXPECT_EQ(renewal.Error(), 0) << renewal.text;
    EXPECT_NO_THROW(client.SignIn("an.nguyen", "Changed@2025pw"));
    EXPECT_THROW(client.SignIn("an.nguyen", "Demo@2024pw"), std::runtime_error);

    // The folder and what it holds are the owner's only.
    const fs::path state = m_folder.path() / "state";
    // The folder is owner_all, while each file below keeps only the owner's read and write,
    // without execute.
    EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* name : {"state.json", "test-pki.pem", "relying-party.json"}) {
        EXPECT_EQ(fs::status(state / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

TEST_F(StateFolderTest, AChangedDataFileStartsItsDataAnewWithTheSameCertificates)
{
    const fs::path data = m_folder.path() / "data.json";
    fs::copy_file(LocalService::DemoDataFile(), data);
    LocalService::Options options = Options();
    options.dataFile = data;
    LocalService service(options);
    ProtocolClient client(service);
    const std::string bearer = ProtocolClient::Bearer(client.SignIn("an.nguyen", "Demo@2024pw"));
    const auto serials = ListedSerials(client.Post("credentials/list", ProtocolClient::Base(), bearer));
    auto change = Body({{"oldPassword", "Demo@2024pw"}, {"newPassword", "Changed@2025pw"}});
    ASSERT_EQ(client.Post("owner/changePassword", change, bearer).Error(), 0);

    // The newline changes the file but not its users; after the restart the data is read anew, the
    // password change is gone, yet the serials and the bearer issued earlier still hold.
    std::ofstream(data, std::ios::app) << "\n";  // the same users, but another file
    service.Restart();

    EXPECT_NO_THROW(client.SignIn("an.nguyen", "Demo@2024pw"));
    EXPECT_EQ(ListedSerials(client.Post("credentials/list", ProtocolClient::Base(), bearer)), serials);
}

struct DamageCase {
    const char* name;
    const char* file;
    std::string content;
};

class DamagedStateTest : public StateFolderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStateTest, StopsTheStart)
{
    const fs::path state = m_folder.path() / "state";
    {
        // Started and stopped once, so the state folder and its files exist before one of them is
        // overwritten.
        LocalService first(Options());
    }
    ASSERT_TRUE(fs::exists(state / "state.json"));
    const std::string pki = FileText(state / "test-pki.pem");
    // The PKI text is read before the chosen file is truncated and replaced with the case's
    // content.
    std::ofstream(state / GetParam().file, std::ios::binary | std::ios::trunc) << GetParam().content;
    EXPECT_THROW(LocalService service(Options()), std::runtime_error);
    // The damaged file is left for the user to look at.
    EXPECT_EQ(FileText(state / GetParam().file), GetParam().content);
    // Unless the PKI file was the damaged one, the failed start must leave it byte for byte as it
    // was.
    if (std::string(GetParam().file) != "test-pki.pem") {
        EXPECT_EQ(FileText(state / "test-pki.pem"), pki);
    }
}

// state_too_large holds 16 * 1024 * 1024 = 16,777,216 spaces between two brackets, 16,777,218
// bytes in all; pki_without_keys leaves the PKI file empty.
INSTANTIATE_TEST_SUITE_P(Files, DamagedStateTest,
                         ::testing::Values(DamageCase{"state_not_json", "state.json", "{\"origin\": "},
                                           DamageCase{"state_not_an_object", "state.json", "[1, 2]"},
                                           DamageCase{"state_too_large", "state.json",
                                                      "[" + std::string(std::size_t{16} * 1024 * 1024, ' ') + "]"},
                                           DamageCase{"pki_garbage", "test-pki.pem",
                                                      "-----BEGIN CERTIFICATE-----\nAAAA\n"},
                                           DamageCase{"pki_without_keys", "test-pki.pem", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrum::test
