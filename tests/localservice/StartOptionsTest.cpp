// Command-line options of the service that an installation relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/localservice/protocol/ProtocolClient.h"
#include "tests/support/files/TempFolder.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;

TEST(StartOptionsTest, RelyingPartyFileIsWrittenOnceAndReusedByTheNextRun)
{
    TempFolder folder;
    const fs::path file = folder.path() / "relying-party.json";
    LocalService::Options options;
    options.extraArguments = {"--relying-party", file.string()};

    // Kept outside the block so that the first run's credentials can be compared after that
    // service is gone.
    RelyingPartyCredentials first;
    {
        // This service lives only inside the block, so it has stopped before the second one starts
        // with the same file.
        LocalService service(options);
        first = service.RelyingParty();
        // The file exists while the first run is up, and once masked with perms::all only the
        // owner's read and write rights may remain.
        ASSERT_TRUE(fs::exists(file));
        // It holds the bundle and its password.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    LocalService second(options);
    EXPECT_EQ(second.RelyingParty().p12Base64, first.p12Base64);
    EXPECT_EQ(second.RelyingParty().signature, first.signature);
    EXPECT_EQ(second.RelyingParty().userPassword, first.userPassword);
    // A channel value made from the saved credentials is accepted by the new run.
    ProtocolClient client(second);
    const ProtocolReply reply = client.Post("auth/preLogin", client.PreLoginBody("an.nguyen"), client.Channel());
    EXPECT_EQ(reply.Error(), 0) << reply.text;
}

TEST(StartOptionsTest, UnusableRelyingPartyFileStopsTheStart)
{
    TempFolder folder;
    const fs::path file = folder.path() / "relying-party.json";
    // A file holding only a channel code makes the constructor throw std::runtime_error.
    std::ofstream(file) << R"({"channel_code": "EXTERNAL_RP"})";
    LocalService::Options options;
    options.extraArguments = {"--relying-party", file.string()};
    EXPECT_THROW(LocalService service(options), std::runtime_error);
}

TEST(StartOptionsTest, WithoutDataTheServiceKnowsNoUser)
{
    LocalService::Options options;
    // With no data file the service starts with zero users, and a pre-login then gets 1011.
    options.dataFile.clear();
    LocalService service(options);
    ProtocolClient client(service);
    EXPECT_EQ(client.Post("auth/preLogin", client.PreLoginBody("an.nguyen"), client.Channel()).Error(), 1011);
    EXPECT_EQ(service.Data().at("users").size(), 0u);
}

TEST(StartOptionsTest, ExpiredOneTimeCodeIsRefused)
{
    LocalService service;
    // A lifetime of 0 lets the one-time code expire at once, so the confirm step below is refused
    // even with the right code.
    service.ChangeSettings(web::json::value::parse(R"({"oneTimeCodeLifetime": 0})"));
    ProtocolClient client(service);
    const std::string bearer = ProtocolClient::Bearer(client.SignIn("an.nguyen", "Demo@2024pw"));
    web::json::value body = ProtocolClient::Base();
    body["requestType"] = web::json::value::string("request");
    body["credentialID"] = web::json::value::string("cred-an-signing-01");
    const ProtocolReply request = client.Post("credentials/resetPassphrase", body, bearer);
    ASSERT_EQ(request.Error(), 0) << request.text;
    body["requestType"] = web::json::value::string("confirm");
    // The confirm step names the request by the first step's responseID and sends the code the
    // service issued last.
    body["requestID"] = request.json.at("responseID");
    body["authorizeCode"] = web::json::value::string(service.LastOneTimeCode());
    body["newPassphrase"] = web::json::value::string("Fresh@Pass1");
    EXPECT_NE(client.Post("credentials/resetPassphrase", body, bearer).Error(), 0);
}

}  // namespace
}  // namespace kestrum::test
