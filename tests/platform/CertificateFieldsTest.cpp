// What the certificate viewer shows of a certificate, and its certification path over real
// store folders.
#include "platform/CertificateFields.h"
#include "app/gallery/pki/TestPki.h"
#include "platform/CertificationPath.h"
#include "platform/FolderCertificateStore.h"
#include "platform/X509Certificate.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/timezone/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <map>

namespace {

// A digest made by OpenSSL's own certificate digest, apart from the code under test.
std::string Digest(const X509* certificate, const EVP_MD* md)
{
    // EVP_MAX_MD_SIZE fits any digest; `length` receives the real size, 20 bytes for SHA-1 and 32
    // for SHA-256.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(X509_digest(certificate, md, bytes, &length), 1);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two uppercase hex digits with no separator, so 20 bytes give 40
        // characters; `pair` holds the two digits and the terminating NUL.
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        hex += pair;
    }
    return hex;
}

// A later field with the same name would overwrite an earlier one; the order test reads the vector
// itself instead.
std::map<std::string, std::string> AsMap(const std::vector<CertificateField>& fields)
{
    std::map<std::string, std::string> map;
    for (const auto& field : fields)
        map[field.name] = field.value;
    return map;
}

class CertificateFieldsTest : public ::testing::Test {
protected:
    // One TestPki serves the whole suite: it is built once here and deleted in TearDownTestSuite,
    // and the tests only read its keys and certificates.
    static void SetUpTestSuite() { m_pki = new TestPki; }
    static void TearDownTestSuite()
    {
        delete m_pki;
        m_pki = nullptr;
    }

    static TestPki* m_pki;
};

TestPki* CertificateFieldsTest::m_pki = nullptr;

TEST_F(CertificateFieldsTest, SigningCertificateShowsWhatAUserChecksBeforeSigning)
{
    const X509Ptr certificate =
        MakeTestCertificate({.commonName = "Trần Thị Bình",
                             .issuer = m_pki->intermediate.get(),
                             .issuerKey = m_pki->intermediateKey.get(),
                             .key = m_pki->plainKey.get(),
                             .serial = 0x1234ABCD,
                             .constraints = TestConstraints::EndEntity,
                             .notBefore = "20250101000000Z",
                             .notAfter = "20271231233000Z",
                             .extensions = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                                            {NID_ext_key_usage, "clientAuth,emailProtection"},
                                            {NID_subject_alt_name, "email:binh@example.com,DNS:sign.example.com"}}});
    // The POSIX zone string "ICT-7" means seven hours ahead of UTC, so notBefore 2025-01-01
    // 00:00:00Z shows as 07:00:00 and notAfter 2027-12-31 23:30:00Z rolls over to 2028-01-01
    // 06:30:00.
    ScopedTimeZone zone("ICT-7");

    const std::vector<CertificateField> fields = DescribeCertificate(certificate.get());

    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.name);
    // The names must come in exactly this order, the order the viewer lists them.
    EXPECT_EQ(names, (std::vector<std::string>{"Issued to", "Issued by", "Valid from", "Valid to", "Subject", "Issuer",
                                               "Serial number", "Signature algorithm", "Public key", "Key usage",
                                               "Enhanced key usage", "Subject alternative name", "Thumbprint (SHA-1)",
                                               "Thumbprint (SHA-256)"}));
    const auto shown = AsMap(fields);
    EXPECT_EQ(shown.at("Issued to"), "Trần Thị Bình");
    EXPECT_EQ(shown.at("Issued by"), "Kestrum Test Issuing CA");
    EXPECT_EQ(shown.at("Valid from"), "2025-01-01 07:00:00");
    EXPECT_EQ(shown.at("Valid to"), "2028-01-01 06:30:00");
    EXPECT_EQ(shown.at("Subject"), "CN = Trần Thị Bình, O = Kestrum Test");
    EXPECT_EQ(shown.at("Issuer"), "CN = Kestrum Test Issuing CA, O = Kestrum Test");
    // Serial 0x1234ABCD is shown in uppercase hex, without prefix, colons or leading zeros.
    EXPECT_EQ(shown.at("Serial number"), "1234ABCD");
    EXPECT_EQ(shown.at("Signature algorithm"), "sha256WithRSAEncryption");
    EXPECT_EQ(shown.at("Public key"), "RSA (1024 bits)");
    EXPECT_EQ(shown.at("Key usage"), "Digital Signature, Non-Repudiation");
    // Each extended usage appears as its readable name followed by its OID in parentheses, joined
    // by ", ".
    EXPECT_EQ(shown.at("Enhanced key usage"),
              "TLS Web Client Authentication (1.3.6.1.5.5.7.3.2), E-mail Protection (1.3.6.1.5.5.7.3.4)");
    EXPECT_EQ(shown.at("Subject alternative name"), "RFC822 Name=binh@example.com, DNS Name=sign.example.com");
    // Both thumbprints are checked against OpenSSL's digest of the same certificate, computed by
    // Digest above.
    EXPECT_EQ(shown.at("Thumbprint (SHA-1)"), Digest(certificate.get(), EVP_sha1()));
    EXPECT_EQ(shown.at("Thumbprint (SHA-256)"), Digest(certificate.get(), EVP_sha256()));
}

TEST_F(CertificateFieldsTest, ExtensionsACertificateLacksReadNoneAndANameWithoutCommonNameShowsWhole)
{
    // With an empty common name, "Issued to" falls back to the whole subject in its one-line form.
    const X509Ptr certificate = MakeTestCertificate({.commonName = "", .key = m_pki->plainKey.get()});
    const auto shown = AsMap(DescribeCertificate(certificate.get()));
    EXPECT_EQ(shown.at("Issued to"), "O = Kestrum Test");
    EXPECT_EQ(shown.at("Key usage"), "(none)");
    EXPECT_EQ(shown.at("Enhanced key usage"), "(none)");
    EXPECT_EQ(shown.at("Subject alternative name"), "(none)");
    // A null certificate yields an empty list and no error.
    EXPECT_TRUE(DescribeCertificate(nullptr).empty());
}

// Reuses the suite's PKI and adds, for each test, a fresh temporary folder holding the user and
// machine store roots, so every path starts with empty stores.
class CertificationPathTest : public CertificateFieldsTest {
protected:
    // Adds a certificate to the current user's named store; an empty error code means success. A
    // failed ASSERT here returns from this helper only, not from the test.
    void Put(const char* store, const X509* certificate)
    {
        std::error_code error;
        auto opened = m_stores.Open(StoreLocation::CurrentUser, store, error);
        ASSERT_TRUE(opened) << error.message();
        ASSERT_FALSE(opened->Add(*StoreCertificate::FromDer(CertificateDer(certificate)),
                                 AddDisposition::ReplaceExistingInheritProperties));
    }

    TempFolder m_folder;
    FolderCertificateStores m_stores{m_folder.path() / "user", m_folder.path() / "machine"};
};

TEST_F(CertificationPathTest, GoesUpAsFarAsTheStoresHoldTheIssuers)
{
    // The flag is true for a certificate the path actually holds and false for an issuer that is
    // only named because the stores lack its certificate.
    const CertificationPathElement root{"Kestrum Test Root", true};
    const CertificationPathElement intermediate{"Kestrum Test Issuing CA", true};
    const CertificationPathElement holder{"Nguyen Van A", true};

    // With empty stores the path climbs one step: the holder and, above it, the issuer's name
    // flagged false.
    EXPECT_EQ(BuildCertificationPath(m_pki->endEntity.get(), m_stores),
              (std::vector<CertificationPathElement>{{"Kestrum Test Issuing CA", false}, holder}));

    Put("CA", m_pki->intermediate.get());
    EXPECT_EQ(BuildCertificationPath(m_pki->endEntity.get(), m_stores),
              (std::vector<CertificationPathElement>{{"Kestrum Test Root", false}, intermediate, holder}));

    Put("ROOT", m_pki->root.get());
    EXPECT_EQ(BuildCertificationPath(m_pki->endEntity.get(), m_stores),
              (std::vector<CertificationPathElement>{root, intermediate, holder}));
    // A self-issued root forms a path of itself alone.
    EXPECT_EQ(BuildCertificationPath(m_pki->root.get(), m_stores), (std::vector<CertificationPathElement>{root}));
    EXPECT_TRUE(BuildCertificationPath(nullptr, m_stores).empty());
}

TEST_F(CertificationPathTest, IssuerMustHaveTheNameBytesAndTheKeyThatSigned)
{
    // Same name in another letter case, and the right name with another key: neither issued it.
    const X509NamePtr upperCase = MakeTestName("KESTRUM TEST ISSUING CA");
    // The case twin carries the intermediate's key under upper-case name bytes, and the key twin
    // carries the exact name with another key; neither counts as the issuer, so the path ends as
    // it does with empty stores.
    const X509Ptr caseTwin = MakeTestCertificate({.subjectName = upperCase.get(),
                                                  .key = m_pki->intermediateKey.get(),
                                                  .serial = 40,
                                                  .constraints = TestConstraints::CertificateAuthority});
    const X509Ptr keyTwin = MakeTestCertificate({.commonName = "Kestrum Test Issuing CA",
                                                 .key = m_pki->twinKeyA.get(),
                                                 .serial = 41,
                                                 .constraints = TestConstraints::CertificateAuthority});
    Put("CA", caseTwin.get());
    Put("CA", keyTwin.get());

    EXPECT_EQ(BuildCertificationPath(m_pki->endEntity.get(), m_stores),
              (std::vector<CertificationPathElement>{{"Kestrum Test Issuing CA", false}, {"Nguyen Van A", true}}));
}

}  // namespace
