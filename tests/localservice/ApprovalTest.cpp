// The mobile-app approval: a sign-in carrying "wenmoNotification" is held open until the
// control interface (standing in for the app) accepts or refuses it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <future>

#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;
using web::json::value;

// Each test gets a fresh LocalService and a ProtocolClient bound to it. m_client is declared after
// m_service, so it is constructed after the service it refers to.
class ApprovalTest : public ::testing::Test {
protected:
    // The login runs on another thread because the service holds the reply until the approval is
    // answered. The lambda captures the body and the header by value, so they outlive this call.
    // The future returned by std::async blocks in its destructor until the post finishes.
    std::future<ProtocolReply> StartApproval(const std::string& user, const std::string& password)
    {
        value body = m_client.LoginBody();
        body["wenmoNotification"] = ProtocolClient::ApprovalBlock();
        const std::string authorization = m_client.ChannelAndBasic(user, password);
        return std::async(std::launch::async,
                          [this, body, authorization] { return m_client.Post("auth/login", body, authorization); });
    }

    LocalService m_service;
    ProtocolClient m_client{m_service};
};

// The code the app would show: SHA-256 over the digest, bytes 0, 1, 30 and 31.
std::string ExpectedVerificationCode(const value& block)
{
    // Decodes the Base64 "hashes" field into a buffer as long as the text, which is always large
    // enough.
    const std::string b64 = block.at("hashes").as_string();
    std::vector<unsigned char> digest(b64.size());
    const int n = EVP_DecodeBlock(digest.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                                  static_cast<int>(b64.size()));
    unsigned char hash[SHA256_DIGEST_LENGTH];
    // EVP_DecodeBlock counts three bytes for every four characters, padding included, so it
    // returns 33 here.
    SHA256(digest.data(), static_cast<std::size_t>(n - 1), hash);  // 44 characters with one "=": 32 bytes
    char text[16];
    // Four hash bytes written as two-byte pairs in uppercase hex, joined by a dash: nine
    // characters plus the terminator, which fits in 16.
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X", hash[0], hash[1], hash[30], hash[31]);
    return text;
}

TEST_F(ApprovalTest, HeldUntilAcceptedThenSignedIn)
{
    auto reply = StartApproval("binh.tran", "Demo@2024pw");
    ASSERT_TRUE(m_service.WaitForPendingApproval());
    // The reply is still pending after 300 ms, which shows the service is holding the request and
    // not answering at once.
    EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout) << "answered before the app did";

    const auto pending = m_service.PendingApprovals();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].user, "binh.tran");
    EXPECT_FALSE(pending[0].viaSso);
    EXPECT_EQ(pending[0].verificationCode, ExpectedVerificationCode(ProtocolClient::ApprovalBlock()));
    EXPECT_EQ(pending[0].notification.at("scaIdentity").as_string(), "Kestrum");

    // Accepts by the pending entry's id. The held post then completes with a signed-in reply
    // carrying the owner's details.
    ASSERT_TRUE(m_service.AcceptApproval(pending[0].id));
    const ProtocolReply done = reply.get();
    ASSERT_EQ(done.Error(), 0) << done.text;
    EXPECT_FALSE(done.json.at("accessToken").as_string().empty());
    EXPECT_EQ(done.json.at("ownerInfo").at("fullName").as_string(), "Trần Thị Bình");
    EXPECT_TRUE(m_service.PendingApprovals().empty());
}

TEST_F(ApprovalTest, RefusedInTheAppAnswers3039)
{
    auto reply = StartApproval("binh.tran", "Demo@2024pw");
    ASSERT_TRUE(m_service.WaitForPendingApproval());
    ASSERT_TRUE(m_service.RefuseApproval());
    const ProtocolReply done = reply.get();
    EXPECT_EQ(done.Error(), 3039);
    EXPECT_FALSE(done.json.at("errorDescription").as_string().empty());
    EXPECT_FALSE(done.json.has_field("accessToken"));
    // With nothing pending, a call to AcceptApproval without an id returns false.
    EXPECT_FALSE(m_service.AcceptApproval());  // nothing waits any more
}

TEST_F(ApprovalTest, ANewApprovalOfTheSameUserReplacesTheWaitingOne)
{
    auto first = StartApproval("binh.tran", "Demo@2024pw");
    ASSERT_TRUE(m_service.WaitForPendingApproval());
    const std::string firstId = m_service.PendingApprovals().at(0).id;
    auto second = StartApproval("binh.tran", "Demo@2024pw");
    // Starting a second approval for the same user ends the first one with error 3040, and a new
    // id replaces it in the pending list.
    EXPECT_EQ(first.get().Error(), 3040);  // answered as soon as the second arrived
    const auto pending = m_service.PendingApprovals();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NE(pending[0].id, firstId);
    EXPECT_TRUE(m_service.AcceptApproval());
    EXPECT_EQ(second.get().Error(), 0);
}

TEST_F(ApprovalTest, PasswordlessApprovalOnlyForMethodNone)
{
    // Here the empty password is accepted for an.nguyen, and the sign-in is held for approval like
    // any other.
    auto held = StartApproval("an.nguyen", "");
    ASSERT_TRUE(m_service.WaitForPendingApproval());
    m_service.AcceptApproval();
    EXPECT_EQ(held.get().Error(), 0);

    // A "Wenmo" account needs its password: refused at once, nothing held.
    const ProtocolReply refused = StartApproval("binh.tran", "").get();
    // An empty password for binh.tran fails at once with 3000, and no approval is queued.
    EXPECT_EQ(refused.Error(), 3000);
    EXPECT_TRUE(m_service.PendingApprovals().empty());
}

TEST_F(ApprovalTest, WrongPasswordIsAnsweredWithoutAnApproval)
{
    const ProtocolReply reply = StartApproval("binh.tran", "wrong-password").get();
    EXPECT_EQ(reply.Error(), 3000);
    // A wrong password is answered directly with 3000 and remainingCounter 4, and no approval is
    // created.
    EXPECT_EQ(reply.json.at("remainingCounter").as_integer(), 4);
    EXPECT_TRUE(m_service.PendingApprovals().empty());
}

TEST_F(ApprovalTest, AutomaticAcceptanceAfterTheSetDelay)
{
    // With approvalAutoAcceptMs set, the service accepts by itself after the delay. The elapsed
    // time is measured from before the post, so it must be at least 200 ms.
    m_service.ChangeSettings(value::parse(R"({"approvalAutoAcceptMs": 200})"));
    const auto started = std::chrono::steady_clock::now();
    const ProtocolReply reply = StartApproval("binh.tran", "Demo@2024pw").get();
    EXPECT_EQ(reply.Error(), 0) << reply.text;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

TEST_F(ApprovalTest, UnansweredApprovalExpiresAfterItsValidity)
{
    value body = m_client.LoginBody();
    value block = ProtocolClient::ApprovalBlock();
    // The post runs synchronously because nobody answers. It returns only when the validity runs
    // out, with the same 3040 that a replaced approval gets.
    block["validityPeriod"] = value::number(1);
    body["wenmoNotification"] = block;
    const ProtocolReply reply = m_client.Post("auth/login", body, m_client.ChannelAndBasic("binh.tran", "Demo@2024pw"));
    EXPECT_EQ(reply.Error(), 3040) << reply.text;
}

TEST_F(ApprovalTest, DigestThatDoesNotFitTheAlgorithmIsABadRequest)
{
    value body = m_client.LoginBody();
    value block = ProtocolClient::ApprovalBlock();
    // Because the digest length does not fit the named algorithm, the request is refused with HTTP
    // 400 before any approval is queued.
    block["hashAlgorithmOID"] = value::string("1.3.14.3.2.26");  // SHA-1 with a 32-byte digest
    body["wenmoNotification"] = block;
    EXPECT_EQ(m_client.Post("auth/login", body, m_client.ChannelAndBasic("binh.tran", "Demo@2024pw")).status, 400);
}

}  // namespace
}  // namespace kestrum::test
