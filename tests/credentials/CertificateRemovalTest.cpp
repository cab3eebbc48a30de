/*
 * Checks two things against folder-backed certificate stores. First, removing a certificate by its
 * text deletes every copy with the same issuer and serial from the user and machine "My" stores,
 * logging failures per store. Second, the stale clean-up deletes only certificates bound to the
 * provider in kOurBinding that the settings' stored list lacks. The fixture writes certificates in
 * one of two ways: through the store's Add, which can carry a key-provider binding, or as raw DER
 * files dropped beside it. This lets certificates sharing an issuer and serial coexist. Each test
 * builds a FolderCertificateStores, calls the function under test, then reads store contents
 * through InStore and the text log through Log.
 */
#include "CredentialsTestSupport.h"

#include "core/TextConversion.h"
#include "credentials/CertificateRemoval.h"
#include "credentials/StartupCleanup.h"

namespace fs = std::filesystem;

namespace {

// The binding the clean-up counts as its own. Only certificates whose provider name equals this
// one exactly, including letter case, are treated as stale candidates, as the other-letter-case
// case below shows.
const KeyProvInfo kOurBinding{"90015098-3CD2-4FB0-D696-3F7D28E17F72", "Quorrin-CA RSSP CSP v2.0", 1, 0, 2};

class CertificateRemovalTest : public CredentialsTest {
protected:
    // Adds through the store so the binding is saved with the entry. A truthy result from Add is
    // an error and stops the helper. A fatal assertion inside a helper returns only from the
    // helper, not from the calling test.
    void Put(StoreLocation location, const X509* certificate, std::optional<KeyProvInfo> binding = std::nullopt)
    {
        FolderCertificateStores stores = Stores();
        std::error_code error;
        auto entry = StoreCertificate::FromDer(CertificateDer(certificate));
        entry->keyProvInfo = std::move(binding);
        ASSERT_FALSE(stores.Open(location, "My", error)->Add(*entry, AddDisposition::ReplaceExistingInheritProperties));
    }

    // Writes the files as another program would, without the replacement an addition does.
    void PutBeside(StoreLocation location, const X509* certificate)
    {
        // Uses the same folders the stores object reads: the user root or the installation's
        // machine folder, each with a "My" subfolder.
        const fs::path folder =
            (location == StoreLocation::CurrentUser ? UserStoreRoot() : m_installation.MachineStoreFolder()) / "My";
        const std::vector<std::uint8_t> der = CertificateDer(certificate);
        // The file is named after the thumbprint, so certificates that differ only in thumbprint
        // land side by side. No binding is written for them.
        std::ofstream(folder / (Thumbprint(certificate) + ".der"), std::ios::binary)
            .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    }

    // Builds settings whose certStorage holds one entry per text, with derEncode converted from
    // UTF-8 to wide text and every other field left at its default.
    static ConfigData SettingsStoring(std::vector<std::string> texts)
    {
        ConfigData settings;
        for (const auto& text : texts) {
            CertStorageEntry entry;
            entry.derEncode = Utf8ToWide(text);
            settings.certStorage.push_back(entry);
        }
        return settings;
    }
};

// Both stores start with four certificates: twinA, twinB, cousin and endEntity. The twins share
// issuer and serial. Cousin reuses serial 77 under an issuer name that differs only in case, and
// it must survive, as must endEntity.
TEST_F(CertificateRemovalTest, RemovesEveryCertificateWithTheSameIssuerAndSerialFromBothStores)
{
    // The twins' serial number under an issuer name that differs from theirs only in letter case.
    const X509NamePtr otherIssuer = MakeTestName("KESTRUM TEST ISSUING CA");
    const X509Ptr cousin = MakeTestCertificate({.commonName = "Cousin",
                                                .issuerName = otherIssuer.get(),
                                                .issuerKey = m_pki->intermediateKey.get(),
                                                .key = m_pki->plainKey.get(),
                                                .serial = 77});
    for (StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine}) {
        Put(location, m_pki->twinA.get(), kOurBinding);
        PutBeside(location, m_pki->twinB.get());
        PutBeside(location, cousin.get());
        Put(location, m_pki->endEntity.get(), kOurBinding);
    }
    ASSERT_EQ(InStore(StoreLocation::CurrentUser, "My").size(), 4u);

    FolderCertificateStores stores = Stores();
    RemoveCertificateFromStores(TestCertificateText(m_pki->twinA.get()), stores);

    const std::set<std::string> remaining{Thumbprint(m_pki->endEntity.get()), Thumbprint(cousin.get())};
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My"), remaining);
    EXPECT_EQ(InStore(StoreLocation::LocalMachine, "My"), remaining);
    const std::string log = Log();
    // The user store must be opened, and logged, before the machine store.
    EXPECT_LT(log.find("opening HKCU store\r\n"), log.find("opening HKLM store\r\n"));
    // A clean walk writes no error line at all.
    EXPECT_EQ(log.find("WIN32 error"), std::string::npos);
}

// The text is not a DER certificate, so each opened store logs the ASN.1 decoding error and the
// one stored certificate stays.
TEST_F(CertificateRemovalTest, UndecodableTextIsLoggedPerOpenedStoreAndDeletesNothing)
{
    Put(StoreLocation::CurrentUser, m_pki->endEntity.get(), kOurBinding);
    FolderCertificateStores stores = Stores();
    RemoveCertificateFromStores("aGVsbG8gd29ybGQh", stores);
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My").size(), 1u);
    const std::string log = Log();
    const auto first = log.find("WIN32 error: \"ASN1 bad tag value met.\"\r\n");
    ASSERT_NE(first, std::string::npos);
    // Searching again past the first match finds a second error line, one for the user store and
    // one for the machine store.
    EXPECT_NE(log.find("WIN32 error", first + 1), std::string::npos);
}

// The user store is still cleared when the machine store cannot be opened, and no HKLM opening
// line is logged.
TEST_F(CertificateRemovalTest, MachineStoreOutOfReachIsSkippedSilently)
{
    Put(StoreLocation::CurrentUser, m_pki->endEntity.get(), kOurBinding);
    // A regular file sits where a folder is expected, so the machine root "blocker/stores" cannot
    // be opened.
    const fs::path blocker = m_installation.Root() / "blocker";
    std::ofstream(blocker) << "x";
    FolderCertificateStores stores(UserStoreRoot(), blocker / "stores");

    RemoveCertificateFromStores(TestCertificateText(m_pki->endEntity.get()), stores);
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "My").empty());
    const std::string log = Log();
    EXPECT_NE(log.find("opening HKCU store\r\n"), std::string::npos);
    EXPECT_EQ(log.find("opening HKLM store"), std::string::npos);
}

TEST_F(CertificateRemovalTest, RefusedDeletionsAreLoggedAndTheWalkGoesOn)
{
    Put(StoreLocation::CurrentUser, m_pki->twinA.get(), kOurBinding);
    PutBeside(StoreLocation::CurrentUser, m_pki->twinB.get());
    FolderCertificateStores real = Stores();
    // Wraps the real stores and refuses every deletion in the user location, while listing still
    // works.
    RefusingStores stores(real, {StoreLocation::CurrentUser}, RefusingStores::Refuse::Delete);

    RemoveCertificateFromStores(TestCertificateText(m_pki->twinA.get()), stores);
    std::string log = Log();
    const std::string refused =
        "WIN32 error: \"" + std::make_error_code(std::errc::permission_denied).message() + "\"\r\n";
    const auto first = log.find(refused);
    ASSERT_NE(first, std::string::npos);
    // Two refusal lines show that the first failure did not stop the walk over the remaining
    // match.
    EXPECT_NE(log.find(refused, first + 1), std::string::npos);  // both matches were tried

    // The clean-up stays silent about refusals.
    const auto before = log.size();
    // With an empty stored list the bound twinA is a stale candidate, but its refused deletion
    // leaves no error line.
    RemoveStaleCspCertificates(ConfigData{}, stores);
    log = Log();
    EXPECT_EQ(log.find("WIN32 error", before), std::string::npos);
    // Both twins are still present because every deletion was refused.
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My").size(), 2u);
}

// Puts every case into both stores, runs the clean-up once, then checks each thumbprint's presence
// against the case's stays flag.
TEST_F(CertificateRemovalTest, StaleCleanupRemovesOnlyUnstoredCertificatesOfTheProvider)
{
    const X509Ptr lineBroken = MakeTestCertificate({.commonName = "Line Broken",
                                                    .issuer = m_pki->intermediate.get(),
                                                    .issuerKey = m_pki->intermediateKey.get(),
                                                    .key = m_pki->plainKey.get(),
                                                    .serial = 90,
                                                    .constraints = TestConstraints::EndEntity});
    std::string brokenText = TestCertificateText(lineBroken.get());
    // Inserting CRLF at offset 64 makes the stored text differ from the certificate's plain text.
    // The "line break" case expects that copy to be removed, so the broken text does not count as
    // stored.
    brokenText.insert(64, "\r\n");

    struct Case {
        const char* name;
        const X509* certificate;
        std::optional<KeyProvInfo> binding;
        bool stays;
    };
    KeyProvInfo otherProvider = kOurBinding;
    otherProvider.providerName = "Microsoft Enhanced Cryptographic Provider v1.0";
    KeyProvInfo otherCase = kOurBinding;
    otherCase.providerName = "quorrin-ca rssp csp v2.0";
    // Only the two cases bound to exactly our provider and not matched by a stored text are
    // removed. Another provider, a differently cased provider name and a missing binding all keep
    // the certificate.
    const Case cases[] = {
        {"stored, ours", m_pki->endEntity.get(), kOurBinding, true},
        {"not stored, ours", m_pki->twinA.get(), kOurBinding, false},
        {"not stored, another provider", m_pki->noBasicConstraints.get(), otherProvider, true},
        {"not stored, provider name in other letter case", m_pki->intermediate.get(), otherCase, true},
        {"not stored, no binding", m_pki->root.get(), std::nullopt, true},
        {"stored with a line break, ours", lineBroken.get(), kOurBinding, false},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        for (StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine})
            Put(location, c.certificate, c.binding);
        if (c.stays)
            expected.insert(Thumbprint(c.certificate));
    }

    FolderCertificateStores stores = Stores();
    // The list mixes a text that is not a certificate, the exact text of endEntity, and the
    // line-broken text. The first must be ignored without disturbing anything else.
    RemoveStaleCspCertificates(SettingsStoring({"unrelated", TestCertificateText(m_pki->endEntity.get()), brokenText}),
                               stores);
    for (StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine}) {
        const std::set<std::string> remaining = InStore(location, "My");
        for (const Case& c : cases)
            EXPECT_EQ(remaining.count(Thumbprint(c.certificate)), c.stays ? 1u : 0u) << c.name;
    }
}

// With no stored entries, every certificate bound to our provider goes from both stores. Root,
// added without a binding, is the only one left.
TEST_F(CertificateRemovalTest, EmptyStoredListRemovesEveryCertificateOfTheProvider)
{
    for (StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine}) {
        Put(location, m_pki->endEntity.get(), kOurBinding);
        Put(location, m_pki->twinA.get(), kOurBinding);
        Put(location, m_pki->root.get());
    }
    FolderCertificateStores stores = Stores();
    RemoveStaleCspCertificates(ConfigData{}, stores);
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My"), std::set<std::string>{Thumbprint(m_pki->root.get())});
    EXPECT_EQ(InStore(StoreLocation::LocalMachine, "My"), std::set<std::string>{Thumbprint(m_pki->root.get())});
}

// Covers three startup states: a damaged settings file, a file that loads, and no file.
TEST_F(CertificateRemovalTest, StartupCleanupKeepsCertificatesWhenTheSettingsFileDoesNotLoad)
{
    Put(StoreLocation::CurrentUser, m_pki->endEntity.get(), kOurBinding);
    Put(StoreLocation::CurrentUser, m_pki->twinA.get(), kOurBinding);
    const ConfigData stored = SettingsStoring({TestCertificateText(m_pki->endEntity.get())});

    // A damaged file: the stored list is unknown, so nothing is taken as stale.
    std::ofstream(m_installation.SettingsFile()) << "damaged";
    ConfigData settings;
    ASSERT_FALSE(settings.LoadFromFile());
    // The false flag marks the settings as not loaded. The stored list is then unknown, so nothing
    // is removed.
    RemoveStaleCspCertificatesAtStartup(settings, false);
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My").size(), 2u);
    // The overload without arguments meets the same damaged file and also removes nothing.
    RemoveStaleCspCertificatesAtStartup();
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My").size(), 2u);

    // A file that loads: what it does not list goes.
    ASSERT_TRUE(stored.Save());
    settings = ConfigData{};
    ASSERT_TRUE(settings.LoadFromFile());
    // After a successful load, twinA is missing from the list and goes, while endEntity is listed
    // and stays.
    RemoveStaleCspCertificatesAtStartup(settings, true);
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My"), std::set<std::string>{Thumbprint(m_pki->endEntity.get())});

    // No file at all (first run, or after a logout emptied it): every bound certificate goes.
    fs::remove(m_installation.SettingsFile());
    // With the file gone, the argument-free overload removes every bound certificate, leaving the
    // user store empty.
    RemoveStaleCspCertificatesAtStartup();
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "My").empty());
}

}  // namespace
