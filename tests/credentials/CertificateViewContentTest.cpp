/*
 * Tests MakeCertificateViewContent, which builds the fields and certification path shown for a
 * certificate. It compares the result before and after the CA certificates and the credential
 * certificate are installed into folder stores. The constructor resets the provider probe and
 * points the machine value ProviderLibrary at the test provider library. The destructor resets the
 * probe again, so each test starts and ends with a reset probe.
 */
#include "CredentialsTestSupport.h"

#include "core/TextConversion.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/CertificateViewContent.h"
#include "credentials/KeyContainerName.h"
#include "credentials/RemoteKeyProvider.h"

namespace {

class CertificateViewContentTest : public CredentialsTest {
protected:
    CertificateViewContentTest()
    {
        ResetProviderProbeForTesting();
        m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    }
    ~CertificateViewContentTest() override { ResetProviderProbeForTesting(); }

    // Copies the last `fields` entries of content.fields. The count must not exceed the number of
    // fields, or the start iterator would fall before begin.
    static std::vector<CertificateField> Tail(const CertificateViewContent& content, std::size_t fields)
    {
        return {content.fields.end() - static_cast<std::ptrdiff_t>(fields), content.fields.end()};
    }
};

TEST_F(CertificateViewContentTest, InstalledCertificateShowsItsBindingAndItsPath)
{
    FolderCertificateStores stores = Stores();
    {
        SCOPED_TRACE("not installed");
        // Without an installed credential, the last field names no key provider and the path has
        // only two elements.
        const CertificateViewContent content = MakeCertificateViewContent(m_pki->endEntity.get(), stores);
        EXPECT_EQ(Tail(content, 1), (std::vector<CertificateField>{{"Key provider", "(none)"}}));
        EXPECT_EQ(content.path.size(), 2u);
    }
    // Installs the root and then the intermediate as CA certificates, so that the credential
    // certificate installed next has its full chain.
    for (const X509* authority : {m_pki->root.get(), m_pki->intermediate.get()})
        ASSERT_TRUE(InstallCaCertificate(TestCertificateText(authority), stores));
    std::u16string container;
    // On success, container receives the key container name assigned to the credential.
    ASSERT_TRUE(InstallCredentialCertificate(TestCertificateText(m_pki->endEntity.get()).c_str(), container, stores));

    const CertificateViewContent content = MakeCertificateViewContent(m_pki->endEntity.get(), stores);

    EXPECT_EQ(content.fields.front(), (CertificateField{"Issued to", "Nguyen Van A"}));
    // Once installed, the last two fields show the binding: the provider name and the container
    // name computed by KeyContainerName.
    EXPECT_EQ(Tail(content, 2),
              (std::vector<CertificateField>{{"Key provider", "Quorrin-CA RSSP CSP v2.0"},
                                             {"Key container", WideToUtf8(KeyContainerName(m_pki->endEntity.get()))}}));
    // The path runs from the root down to the certificate itself, and every element is flagged
    // true once the chain is installed.
    EXPECT_EQ(content.path,
              (std::vector<CertificationPathElement>{
                  {"Kestrum Test Root", true}, {"Kestrum Test Issuing CA", true}, {"Nguyen Van A", true}}));
    EXPECT_TRUE(MakeCertificateViewContent(nullptr, stores).fields.empty());
}

}  // namespace
