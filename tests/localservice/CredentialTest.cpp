// Credential side of the local service: list, details with a certificate chain that a real CA
// would issue, and the bearer check.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "tests/localservice/protocol/ChannelValue.h"
#include "tests/localservice/protocol/ProtocolClient.h"

namespace kestrum::test {
namespace {

using web::json::value;
using X509Handle = std::unique_ptr<X509, decltype(&X509_free)>;

// Decodes base64 into DER with EVP_DecodeBlock, then parses it with d2i_X509. It returns an empty
// handle if decoding yields nothing or parsing fails. Decoding gives 3 bytes for every 4
// characters, so a buffer as long as the input always fits; for example, 1000 characters decode to
// at most 750 bytes. Any zero bytes that padding adds past the DER end are ignored, because
// d2i_X509 reads only the length encoded in the certificate.
X509Handle ParseCertificate(const std::string& base64)
{
    std::vector<unsigned char> der(base64.size());
    const int n = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                  static_cast<int>(base64.size()));
    // d2i_X509 advances the pointer it is given, so a copy is passed instead of der.data().
    const unsigned char* p = der.data();
    return X509Handle(n > 0 ? d2i_X509(nullptr, &p, n) : nullptr, X509_free);
}

// Members are built in order, so m_bearer's sign-in runs after m_client exists. Each test
// therefore starts with a fresh session of one sample user, whose data holds two good credentials
// and one revoked one.
class CredentialTest : public ::testing::Test {
protected:
    // Adds searchConditions with a purpose and a status to the base body; the defaults ask for
    // good signature certificates.
    value ListBody(const std::string& purpose = "SIGNATURE", const std::string& status = "GOOD") const
    {
        value conditions = value::object();
        conditions["certificatePurpose"] = value::string(purpose);
        conditions["certificateStatus"] = value::string(status);
        value body = ProtocolClient::Base();
        body["searchConditions"] = conditions;
        return body;
    }
    // With "none", certInfo is left out but "certificates" is still sent. Any other value, such as
    // the default "chain", also sets certInfo.
    value InfoBody(const std::string& id, const std::string& certificates = "chain") const
    {
        value body = ProtocolClient::Base();
        body["authInfo"] = value::boolean(true);
        if (certificates != "none")
            body["certInfo"] = value::boolean(true);
        body["certificates"] = value::string(certificates);
        body["credentialID"] = value::string(id);
        return body;
    }

    LocalService m_service;
    ProtocolClient m_client{m_service};
    std::string m_bearer = ProtocolClient::Bearer(m_client.SignIn("chi.le", "Demo@2024pw"));
};

TEST_F(CredentialTest, ListHoldsTheUsersCredentialsThatMatchTheConditions)
{
    const ProtocolReply reply = m_client.Post("credentials/list", ListBody(), m_bearer);
    ASSERT_EQ(reply.Error(), 0) << reply.text;
    const auto& certs = reply.json.at("certs").as_array();
    // The two good credentials come back in the order they are stored, and the revoked one is
    // filtered out by status.
    ASSERT_EQ(certs.size(), 2u);  // the revoked one is left out
    EXPECT_EQ(certs.at(0).at("credentialID").as_string(), "cred-chi-signing-01");
    EXPECT_EQ(certs.at(1).at("credentialID").as_string(), "cred-chi-seal-02");
    EXPECT_EQ(certs.at(1).at("multisign").as_integer(), 10);
    EXPECT_EQ(certs.at(1).at("remainingSigningCounter").as_integer(), 5000);
    EXPECT_EQ(certs.at(1).at("version").as_integer(), 1);
    for (const char* key : {"issuerDN", "subjectDN", "serialNumber", "purpose"}) {
        EXPECT_FALSE(certs.at(0).at(key).as_string().empty()) << key;
    }
    // Both dates must be exactly 14 characters, all of them digits, with no separators.
    for (const char* key : {"validFrom", "validTo"}) {
        const std::string digits = certs.at(0).at(key).as_string();
        EXPECT_EQ(digits.size(), 14u) << key;
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << key;
    }

    // Asking for REVOKED returns only the revoked credential, so the status condition selects a
    // set rather than merely excluding revoked entries.
    const ProtocolReply revoked = m_client.Post("credentials/list", ListBody("SIGNATURE", "REVOKED"), m_bearer);
    ASSERT_EQ(revoked.json.at("certs").size(), 1u);
    EXPECT_EQ(revoked.json.at("certs").at(0).at("credentialID").as_string(), "cred-chi-revoked-03");
}

TEST_F(CredentialTest, InfoReturnsAVerifiableChainOfEndEntityIntermediateAndRoot)
{
    const ProtocolReply reply = m_client.Post("credentials/info", InfoBody("cred-chi-seal-02"), m_bearer);
    ASSERT_EQ(reply.Error(), 0) << reply.text;
    const value& cert = reply.json.at("cert");
    const auto& chain = cert.at("certificates").as_array();
    // The chain must come leaf first, then intermediate, then root; the parses below rely on that
    // order.
    ASSERT_EQ(chain.size(), 3u);
    X509Handle leaf = ParseCertificate(chain.at(0).as_string());
    X509Handle intermediate = ParseCertificate(chain.at(1).as_string());
    X509Handle root = ParseCertificate(chain.at(2).as_string());
    ASSERT_TRUE(leaf && intermediate && root);

    // Each signature is verified with the public key of the next certificate up; the root verifies
    // with its own key.
    EXPECT_EQ(X509_verify(leaf.get(), X509_get0_pubkey(intermediate.get())), 1);
    EXPECT_EQ(X509_verify(intermediate.get(), X509_get0_pubkey(root.get())), 1);
    EXPECT_EQ(X509_verify(root.get(), X509_get0_pubkey(root.get())), 1);
    // X509_check_ca returns 0 for a certificate that may not act as a CA and nonzero for one that
    // may, so only the leaf gets 0.
    EXPECT_EQ(X509_check_ca(leaf.get()), 0);
    EXPECT_NE(X509_check_ca(intermediate.get()), 0);
    EXPECT_NE(X509_check_ca(root.get()), 0);
    // A self-issued root passes X509_check_issued against itself, while the intermediate, issued
    // by the root, does not.
    EXPECT_EQ(X509_check_issued(root.get(), root.get()), X509_V_OK);  // self-signed
    EXPECT_NE(X509_check_issued(intermediate.get(), intermediate.get()), X509_V_OK);

    // A real trust check of the leaf, with the root as the only anchor.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // The store takes its own reference to the root, so the root handle can still free its copy.
    X509_STORE_add_cert(store.get(), root.get());
    // sk_X509_free frees only the stack, not the certificates in it; those stay owned by their
    // X509Handles.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(sk_X509_new_null(),
                                                                         [](STACK_OF(X509) * s) { sk_X509_free(s); });
    sk_X509_push(untrusted.get(), intermediate.get());
    // ctx is declared last, so it is destroyed first, before the store, the untrusted stack and
    // the certificates it points to.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get());
    // Path building runs from leaf to intermediate to the root anchor. On failure, the context's
    // error text is printed with the assertion.
    EXPECT_EQ(X509_verify_cert(ctx.get()), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));

    // The subject DN keeps non-ASCII characters in its CN.
    EXPECT_NE(cert.at("subjectDN").as_string().find("CN=Lê Minh Chi (Seal)"), std::string::npos)
        << cert.at("subjectDN").as_string();
    EXPECT_EQ(cert.at("certificateProfile").at("name").as_string(), "SEAL.3Y");
    EXPECT_EQ(reply.json.at("SCAL").as_integer(), 2);
    EXPECT_EQ(reply.json.at("authMode").as_string(), "EXPLICIT");
    EXPECT_EQ(reply.json.at("multisign").as_integer(), 10);
    EXPECT_EQ(reply.json.at("remainingSigningCounter").as_integer(), 5000);
    EXPECT_EQ(reply.json.at("authorizationEmail").as_string(), "chi.le@example.com");
    EXPECT_EQ(reply.json.at("authorizationPhone").as_string(), "0912 345 678");

    // The list and the details describe the same certificate.
    const ProtocolReply list = m_client.Post("credentials/list", ListBody(), m_bearer);
    // Index 1 of the default list is the seal credential, as the first test shows, so the two
    // serial numbers must match.
    EXPECT_EQ(list.json.at("certs").at(1).at("serialNumber").as_string(), cert.at("serialNumber").as_string());
}

TEST_F(CredentialTest, InfoWithoutCertificatesCarriesOnlyTheAuthorizationData)
{
    // With "none", the reply has no cert member yet still carries the authorization email and
    // phone.
    const ProtocolReply reply = m_client.Post("credentials/info", InfoBody("cred-chi-signing-01", "none"), m_bearer);
    ASSERT_EQ(reply.Error(), 0) << reply.text;
    EXPECT_FALSE(reply.json.has_field("cert"));
    EXPECT_EQ(reply.json.at("authorizationEmail").as_string(), "chi.le@example.com");
    EXPECT_EQ(reply.json.at("authorizationPhone").as_string(), "0912 345 678");
}

TEST_F(CredentialTest, AnotherUsersCredentialIsUnknown)
{
    // The credential belongs to another user; with this bearer it gets a nonzero error and no
    // cert, so lookups are limited to the caller's own credentials.
    const ProtocolReply reply = m_client.Post("credentials/info", InfoBody("cred-an-signing-01"), m_bearer);
    EXPECT_NE(reply.Error(), 0);
    EXPECT_FALSE(reply.json.has_field("cert"));
}

TEST_F(CredentialTest, BearerTokenIsChecked)
{
    // Both an invented bearer and the channel authorization used for preLogin get 1002, so the
    // channel value does not stand in for an access token.
    for (const std::string& authorization : {std::string("Bearer not-a-token"), m_client.Channel()}) {
        const ProtocolReply reply = m_client.Post("credentials/list", ListBody(), authorization);
        EXPECT_EQ(reply.Error(), 1002) << authorization;
        EXPECT_FALSE(reply.json.has_field("certs"));
    }
}

TEST_F(CredentialTest, ExpiredAccessTokenIsRefused)
{
    // With a lifetime of 0, the token issued by the next sign-in is already expired when first
    // used.
    m_service.ChangeSettings(value::parse(R"({"accessTokenLifetime": 0})"));
    const std::string bearer = ProtocolClient::Bearer(m_client.SignIn("chi.le", "Demo@2024pw"));
    EXPECT_EQ(m_client.Post("credentials/list", ListBody(), bearer).Error(), 1002);
}

}  // namespace
}  // namespace kestrum::test
