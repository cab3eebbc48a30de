/*
 * Tests certificate installation into folder-backed certificate stores. Authority certificates go
 * into ROOT or CA, depending on whether the issuer name has exactly the subject's bytes.
 * End-entity certificates go into the My store of both the current user and the local machine,
 * bound to a key container name derived from an MD5 of the public key. Each test then varies the
 * provider registration, the store folders or locks, or wraps the stores so they refuse additions.
 * It checks the return value, the container out-parameter, store contents, the log, standard
 * output and message boxes. The provider probe runs once per process until reset, so the order of
 * installations inside a test matters.
 */
#include "CredentialsTestSupport.h"

#include "core/AppMessageBox.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/KeyContainerName.h"
#include "credentials/RemoteKeyProvider.h"
#include "platform/FileContent.h"
#include "tests/support/opener/RecordingUrlOpener.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/wait/Eventually.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Preloaded into the container out-parameter so a test can tell whether the installer wrote to it.
const std::u16string kUntouched = u"untouched";

class CertificateInstallerTest : public CredentialsTest {
protected:
    // Every test starts with the probe state cleared and a provider library registered that loads,
    // so the happy path needs no further setup.
    CertificateInstallerTest()
    {
        // Without this reset, a probe result left by an earlier test would carry over and skip or
        // block this test's probe.
        ResetProviderProbeForTesting();
        m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    }
    // Clearing again on destruction keeps this test's probe result from leaking into whichever
    // test runs next.
    ~CertificateInstallerTest() override { ResetProviderProbeForTesting(); }
};

TEST_F(CertificateInstallerTest, IssuingCertificatesGoToRootOrCaAndOthersTouchNoStore)
{
    const std::string notACertificate = "aGVsbG8gd29ybGQh";  // "hello world!"
    struct Case {
        const char* name;
        std::string text;
        bool result;
        const char* store;        // where the certificate lands, if anywhere
        const X509* certificate;  // the one that lands
        // Null means the case makes no claim about the log.
        const char* logLine;
    };
    const Case cases[] = {
        {"self-issued authority", TestCertificateText(m_pki->root.get()), true, "ROOT", m_pki->root.get(), nullptr},
        {"intermediate authority", TestCertificateText(m_pki->intermediate.get()), true, "CA",
         m_pki->intermediate.get(), nullptr},
        {"end entity", TestCertificateText(m_pki->endEntity.get()), false, nullptr, nullptr, nullptr},
        {"no basic constraints", TestCertificateText(m_pki->noBasicConstraints.get()), false, nullptr, nullptr,
         "No BASIC_CONSTRAINT extension."},
        {"not base64", "!!!!", false, nullptr, nullptr, "DEREncode is Invalid {Can not base64 decode} \r\n"},
        {"no certificate", notACertificate, false, nullptr, nullptr, "Cert is NULL \r\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps certificates from earlier cases out of the comparison
        // below.
        FolderCertificateStores stores(m_installation.Root() / ("case" + std::to_string(index++)), {});
        // Only the two authority cases may return true; end entities and undecodable text are
        // rejected by the CA path.
        EXPECT_EQ(InstallCaCertificate(c.text, stores), c.result);

        // Collecting "store:thumbprint" across ROOT, CA and My makes a certificate that landed in
        // the wrong store show up as a mismatch, not just a missing entry.
        std::set<std::string> landed;
        for (const char* name : {"ROOT", "CA", "My"}) {
            std::error_code error;
            for (const auto& entry : stores.Open(StoreLocation::CurrentUser, name, error)->Enumerate())
                landed.insert(std::string(name) + ":" + entry.thumbprint);
        }
        std::set<std::string> expected;
        if (c.store)
            expected.insert(std::string(c.store) + ":" + Thumbprint(c.certificate));
        // For the rejected cases the expected set is empty, so no store may have been touched.
        EXPECT_EQ(landed, expected);
        if (c.logLine) {
            EXPECT_NE(Log().find(c.logLine), std::string::npos);
        }
    }
}

// A root is made only when the issuer name has the subject's exact bytes: a name differing only in
// letter case or string type still goes to CA.
TEST_F(CertificateInstallerTest, OnlyAnIssuerNameWithTheSubjectsBytesMakesARoot)
{
    const X509NamePtr subject = MakeTestName("Kestrum Case Root");
    struct Case {
        const char* name;
        X509NamePtr issuer;
        const char* store;
    };
    Case cases[] = {
        {"same bytes", MakeTestName("Kestrum Case Root"), "ROOT"},
        {"letter case", MakeTestName("KESTRUM CASE ROOT"), "CA"},
        {"string type", MakeTestName("Kestrum Case Root", V_ASN1_PRINTABLESTRING), "CA"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key, serial and authority constraints stay the same for every case, so the issuer
        // name is the only thing that varies.
        const X509Ptr authority = MakeTestCertificate({.subjectName = subject.get(),
                                                       .issuerName = c.issuer.get(),
                                                       .key = m_pki->rootKey.get(),
                                                       .serial = 3,
                                                       .constraints = TestConstraints::CertificateAuthority});
        FolderCertificateStores stores(m_installation.Root() / ("names" + std::to_string(index++)), {});
        EXPECT_TRUE(InstallCaCertificate(TestCertificateText(authority.get()), stores));
        for (const char* name : {"ROOT", "CA"}) {
            std::error_code error;
            const auto entries = stores.Open(StoreLocation::CurrentUser, name, error)->Enumerate();
            // Exactly one entry in the expected store and none in the other, so a certificate put
            // in both stores fails too.
            EXPECT_EQ(entries.size(), std::string(name) == c.store ? 1u : 0u) << name;
        }
    }
}

TEST_F(CertificateInstallerTest, AuthorityAlreadyInItsStoreIsKeptWithItsProperties)
{
    FolderCertificateStores stores = Stores();
    std::error_code error;
    auto root = StoreCertificate::FromDer(CertificateDer(m_pki->root.get()));
    root->properties["FriendlyName"] = "Test Root";
    // The add call reports failure as a true value, so this requires seeding the store to succeed
    // before the install runs.
    ASSERT_FALSE(
        stores.Open(StoreLocation::CurrentUser, "ROOT", error)->Add(*root, AddDisposition::AddNewerInheritProperties));

    // Installing an authority that is already present still counts as success.
    EXPECT_TRUE(InstallCaCertificate(TestCertificateText(m_pki->root.get()), stores));
    const auto entries = stores.Open(StoreLocation::CurrentUser, "ROOT", error)->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    // The entry keeps its FriendlyName, so the install did not replace the stored copy with a
    // fresh one lacking that property.
    EXPECT_EQ(entries[0].properties.at("FriendlyName"), "Test Root");
}

TEST(KeyContainerNameTest, IsTheGroupedMd5OfThePublicKeyBits)
{
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    // The digest bytes appear in order as uppercase hex, grouped 8-4-4-4-12.
    EXPECT_EQ(KeyContainerNameFromPublicKeyBits(abc), u"90015098-3CD2-4FB0-D696-3F7D28E17F72");

    // For RSA the bits are the DER of the RSAPublicKey, which OpenSSL writes on its own here.
    const EvpPkeyPtr key = GenerateTestRsaKey();
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_PublicKey allocates the buffer itself; it is released with
    // OPENSSL_free below.
    const int length = i2d_PublicKey(key.get(), &der);
    ASSERT_GT(length, 0);
    unsigned char digest[16];
    unsigned int digestLength = 0;
    // One-shot MD5 over the DER; digestLength comes back as 16.
    ASSERT_EQ(EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_md5(), nullptr), 1);
    OPENSSL_free(der);
    std::u16string expected;
    for (unsigned i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        expected += static_cast<char16_t>(hex[0]);
        expected += static_cast<char16_t>(hex[1]);
        // A hyphen after bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 hex digits,
        // matching the "abc" vector above.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            expected += u'-';
    }
    // Two certificates with different names and serials but the same key must get the same
    // container name, so the name depends on the key alone.
    const X509Ptr first = MakeTestCertificate({.commonName = "One", .key = key.get(), .serial = 1});
    const X509Ptr second = MakeTestCertificate({.commonName = "Two", .key = key.get(), .serial = 2});
    EXPECT_EQ(KeyContainerName(first.get()), expected);
    EXPECT_EQ(KeyContainerName(second.get()), expected);
}

TEST_F(CertificateInstallerTest, EndEntityLandsInBothMyStoresBoundToTheProvider)
{
    FolderCertificateStores stores = Stores();
    // The out-parameter must be overwritten with the computed name, not appended to or left alone.
    std::u16string container = kUntouched;
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(InstallCredentialCertificate(text.c_str(), container, stores));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cleanup\n");  // the rest goes to the log only

    const std::u16string expectedContainer = KeyContainerName(m_pki->endEntity.get());
    EXPECT_EQ(container, expectedContainer);
    // The container name is narrowed code unit by code unit; that is lossless because it holds
    // only hex digits and hyphens.
    const KeyProvInfo binding{std::string(expectedContainer.begin(), expectedContainer.end()),
                              "Quorrin-CA RSSP CSP v2.0", 1, 0, 2};
    // The same binding must be on the copy in each location, not just the first.
    for (StoreLocation location : {StoreLocation::CurrentUser, StoreLocation::LocalMachine}) {
        const auto found = FindIn(location, m_pki->endEntity.get());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->keyProvInfo, binding);
    }
    const std::string log = Log();
    // The log must show the store opened, then the key info set, then the certificate added, in
    // that order.
    const auto opened = log.find("opening system store.\r\n");
    const auto keySet = log.find("Key info set.\r\n");
    const auto added = log.find("The certificate has been add. Continue.\r\n");
    EXPECT_NE(opened, std::string::npos);
    EXPECT_LT(opened, keySet);
    EXPECT_LT(keySet, added);
    // None of the machine-store failure messages, which name LOCAL_MACHINE, may appear when both
    // stores accept the certificate.
    EXPECT_EQ(log.find("LOCAL_MACHINE"), std::string::npos);
}

// Installing the same certificate twice must not duplicate it or change its container.
TEST_F(CertificateInstallerTest, ReinstallKeepsOneCopyWithTheSameBinding)
{
    FolderCertificateStores stores = Stores();
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    std::u16string first, second;
    ASSERT_TRUE(InstallCredentialCertificate(text.c_str(), first, stores));
    ASSERT_TRUE(InstallCredentialCertificate(text.c_str(), second, stores));
    EXPECT_EQ(first, second);
    // Each My store holds exactly one thumbprint after the second install.
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My"), std::set<std::string>{Thumbprint(m_pki->endEntity.get())});
    EXPECT_EQ(InStore(StoreLocation::LocalMachine, "My"), std::set<std::string>{Thumbprint(m_pki->endEntity.get())});
}

TEST_F(CertificateInstallerTest, UnwritableMachineStoreStillCountsAsInstalled)
{
    // A machine store folder below a regular file: not writable for anyone, the superuser included.
    const fs::path blocker = m_installation.Root() / "blocker";
    std::ofstream(blocker) << "x";
    // Points the configured machine store folder below the regular file, so opening or creating it
    // fails.
    m_installation.SetMachineValue("MachineStoreFolder", (blocker / "stores").string());

    std::u16string container;
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    // The overload without stores is used so the configured machine folder takes effect; the
    // machine failure still leaves the result true.
    EXPECT_TRUE(InstallCredentialCertificate(text.c_str(), container));
    EXPECT_EQ(container, KeyContainerName(m_pki->endEntity.get()));
    EXPECT_TRUE(FindIn(StoreLocation::CurrentUser, m_pki->endEntity.get()));
    EXPECT_NE(Log().find("Access denie. Can not open system store as LOCAL_MACHINE\r\n"), std::string::npos);
}

// When the user's store cannot be opened, the installer stops before decoding the text or running
// the probe.
TEST_F(CertificateInstallerTest, UnwritableUserStoreFailsBeforeDecoding)
{
    const fs::path blocker = m_installation.Root() / "blocker";
    std::ofstream(blocker) << "x";
    FolderCertificateStores stores(blocker / "stores", m_installation.MachineStoreFolder());
    std::u16string container = kUntouched;
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    EXPECT_FALSE(InstallCredentialCertificate(text.c_str(), container, stores));
    // The container stays untouched because the name is computed only after the store is open and
    // the certificate decoded.
    EXPECT_EQ(container, kUntouched);
    EXPECT_NE(Log().find("Error opening system store. ErrorCode: "), std::string::npos);
    // Nothing reaches the machine store either, since the user's store is opened first.
    EXPECT_TRUE(InStore(StoreLocation::LocalMachine, "My").empty());
    // The probe flag is still false, which shows the probe comes after opening the store.
    EXPECT_FALSE(g_cspProbeDone);
}

TEST_F(CertificateInstallerTest, RefusedAdditionsFollowWhichStoreRefused)
{
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    FolderCertificateStores real = Stores();
    {
        // Refusing the current user's additions makes the install fail.
        RefusingStores stores(real, {StoreLocation::CurrentUser});
        std::u16string container = kUntouched;
        EXPECT_FALSE(InstallCredentialCertificate(text.c_str(), container, stores));
        // The container name is already written by then, so a caller can see it even on failure.
        EXPECT_EQ(container, KeyContainerName(m_pki->endEntity.get()));
        EXPECT_NE(Log().find("The addition of the certificate failed.\r\n"), std::string::npos);
        // The machine store stays empty: the user's addition comes first and its refusal ends the
        // install.
        EXPECT_TRUE(InStore(StoreLocation::LocalMachine, "My").empty());
    }
    {
        // A refusal by the machine store only is logged, and the install still reports success.
        RefusingStores stores(real, {StoreLocation::LocalMachine});
        std::u16string container;
        EXPECT_TRUE(InstallCredentialCertificate(text.c_str(), container, stores));
        EXPECT_NE(Log().find("The addition of the certificate into LOCAL_MACHINE failed.\r\n"), std::string::npos);
        EXPECT_TRUE(FindIn(StoreLocation::CurrentUser, m_pki->endEntity.get()));
    }
}

// "Cleanup" goes to standard output on every path once the current user's store is open, and
// only then.
TEST_F(CertificateInstallerTest, EveryPathPastTheOpenedStoreSaysCleanupOnStandardOutput)
{
    const std::string certificate = TestCertificateText(m_pki->endEntity.get());
    FolderCertificateStores real = Stores();
    // The stores for the four cases are built up front; the pointers in the table below stay valid
    // for the whole loop.
    RefusingStores refusing(real, {StoreLocation::CurrentUser});
    const fs::path blocker = m_installation.Root() / "blocker";
    std::ofstream(blocker) << "x";
    FolderCertificateStores unopenable(blocker / "stores", m_installation.MachineStoreFolder());
    struct Case {
        const char* name;
        std::string text;
        CertificateStores* stores;
        const char* out;
    };
    const Case cases[] = {
        {"installed", certificate, &real, "Cleanup\n"},
        {"no certificate", "aGVsbG8gd29ybGQh", &real, "Cleanup\n"},
        {"refused by the store", certificate, &refusing, "Cleanup\n"},
        {"store not opened", certificate, &unopenable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string container;
        testing::internal::CaptureStdout();
        // The result is ignored here; this loop checks only what reaches standard output.
        InstallCredentialCertificate(c.text.c_str(), container, *c.stores);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    }

    // With the probe reset and the library missing, the probe fails; "Cleanup" still appears
    // because the store was opened first.
    ResetProviderProbeForTesting();
    m_installation.SetMachineValue("ProviderLibrary", (m_installation.Root() / "missing.so").string());
    std::u16string container;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(InstallCredentialCertificate(certificate.c_str(), container, real));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cleanup\n") << "failed probe";
}

TEST_F(CertificateInstallerTest, TextThatIsNoCertificateLeavesTheContainerNameAlone)
{
    FolderCertificateStores stores = Stores();
    // Empty text, text that is not base64, and base64 that yields no certificate all fail the same
    // way.
    for (const char* text : {"", "!!!!", "aGVsbG8gd29ybGQh"}) {
        SCOPED_TRACE(text);
        std::u16string container = kUntouched;
        EXPECT_FALSE(InstallCredentialCertificate(text, container, stores));
        EXPECT_EQ(container, kUntouched);
    }
    EXPECT_NE(Log().find("A new certificate could not be created. ErrorCode: "), std::string::npos);
    // None of these texts gets as far as the provider probe.
    EXPECT_FALSE(g_cspProbeDone);
}

TEST_F(CertificateInstallerTest, FailedProbeBlocksOnlyTheFirstCertificateOfTheRun)
{
    // A library path that does not exist makes the first probe fail.
    m_installation.SetMachineValue("ProviderLibrary", (m_installation.Root() / "missing.so").string());
    FolderCertificateStores stores = Stores();

    std::u16string container = kUntouched;
    const std::string first = TestCertificateText(m_pki->endEntity.get());
    EXPECT_FALSE(InstallCredentialCertificate(first.c_str(), container, stores));
    // The container is written before the probe, so it holds the name even though the install
    // failed.
    EXPECT_EQ(container, KeyContainerName(m_pki->endEntity.get()));
    // The failed probe keeps the certificate out of the store.
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "My").empty());
    std::string log = Log();
    EXPECT_NE(log.find("WIN32 error: \"Provider DLL could not be found.\"\r\n"), std::string::npos);
    EXPECT_NE(log.find("CryptAcquireContext failed. ErrorCode: -2146893794.\r\n"), std::string::npos);

    // The probe does not run again in this process, so the next certificate goes in.
    const std::string second = TestCertificateText(m_pki->twinA.get());
    EXPECT_TRUE(InstallCredentialCertificate(second.c_str(), container, stores));
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "My"), std::set<std::string>{Thumbprint(m_pki->twinA.get())});
    log = Log();
    // The first and last occurrence coincide, so the probe failure was logged exactly once.
    EXPECT_EQ(log.find("CryptAcquireContext failed."), log.rfind("CryptAcquireContext failed."));
}

TEST_F(CertificateInstallerTest, SuccessfulProbeIsNotRepeated)
{
    FolderCertificateStores stores = Stores();
    std::u16string container;
    const std::string first = TestCertificateText(m_pki->endEntity.get());
    ASSERT_TRUE(InstallCredentialCertificate(first.c_str(), container, stores));
    // The flag records that the probe has run, which is what suppresses later probes.
    EXPECT_TRUE(g_cspProbeDone);

    // Were the provider probed again, the now missing registration would stop this one.
    m_installation.SetMachineValue("ProviderLibrary", std::nullopt);
    const std::string second = TestCertificateText(m_pki->twinA.get());
    EXPECT_TRUE(InstallCredentialCertificate(second.c_str(), container, stores));
    // No acquire failure is logged, so the second install skipped the probe.
    EXPECT_EQ(Log().find("CryptAcquireContext failed."), std::string::npos);
}

TEST_F(CertificateInstallerTest, ProviderThatFailsToLoadIsLoggedWithoutMessage)
{
    // Registers the test library that fails to load, to check that this is logged with an error
    // code while the user sees no message box.
    m_installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_UNRESOLVED));
    MessageBoxRecorder boxes;
    std::u16string container;
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    EXPECT_FALSE(InstallCredentialCertificate(text.c_str(), container));
    // No message box for this failure, unlike the refused-signature case below.
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_NE(Log().find("CryptAcquireContext failed. ErrorCode: -2146893795.\r\n"), std::string::npos);
}

// A provider library that another user could replace is not loaded: the log says where it lies
// and why; nothing is shown.
TEST_F(CertificateInstallerTest, ProviderInAFolderOthersCanWriteIsNotLoadedAndTheLogSaysWhy)
{
    const fs::path folder = m_installation.Root() / "open";
    fs::create_directory(folder);
    // The library itself is a working copy; only its folder's permissions make it unacceptable.
    fs::copy_file(KESTRUM_TEST_PROVIDER_LOADS, folder / "provider.so");
    // Mode 0777 makes the folder writable by group and others, which is what the check rejects.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    m_installation.SetMachineValue("ProviderLibrary", (folder / "provider.so").string());
    MessageBoxRecorder boxes;
    std::u16string container;
    const std::string text = TestCertificateText(m_pki->endEntity.get());
    EXPECT_FALSE(InstallCredentialCertificate(text.c_str(), container));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "My").empty());
    const std::string log = Log();
    // The log line names the library path, the offending folder, the reason and the folder's mode
    // in octal.
    EXPECT_NE(log.find("Provider library " + (folder / "provider.so").string() + " not loaded: " + folder.string()
                       + ": writable by others (mode 0777)\r\n"),
              std::string::npos)
        << log;
    // The refused library is reported with the same acquire error code as a library that fails to
    // load.
    EXPECT_NE(log.find("CryptAcquireContext failed. ErrorCode: -2146893795.\r\n"), std::string::npos);
}

// Another program keeps the machine's store locked: the installation ends within the limit with
// the certificate in the user's store, the log names the locked store, and the next installation
// puts the certificate into the machine's store too.
TEST_F(CertificateInstallerTest, MachineStoreThatAnotherProgramKeepsLockedIsLoggedAndTriedAgain)
{
    using namespace kestrum::test;
    // The lock file sits inside the machine's My store folder, so the holder blocks that store
    // alone.
    const fs::path machineStore = m_installation.MachineStoreFolder() / "My";
    ASSERT_TRUE(InStore(StoreLocation::LocalMachine, "My").empty());  // the store is there
    LockHolder holder(machineStore / ".lock");
    ASSERT_TRUE(holder.Holds());

    const std::string text = TestCertificateText(m_pki->endEntity.get());
    bool installed = false;
    // Runs the install while the holder still has the lock and reports whether the install
    // finished before the lock was let go.
    const bool endedWhileHeld = EndsWhileHeld(
        holder,
        [&] {
            std::u16string container;
            installed = InstallCredentialCertificate(text.c_str(), container);
        },
        "the installation");
    // If the install had waited for the lock to be freed, the remaining checks would say nothing
    // about the locked path.
    ASSERT_TRUE(endedWhileHeld) << "the installation waited for the lock's holder";
    EXPECT_TRUE(installed);
    EXPECT_TRUE(FindIn(StoreLocation::CurrentUser, m_pki->endEntity.get()));
    const std::string log = Log();
    EXPECT_NE(log.find("Certificate store " + machineStore.string() + " is locked by another program"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Access denie. Can not open system store as LOCAL_MACHINE\r\n"), std::string::npos);
    // The lock kept the certificate out of the machine store for this attempt.
    EXPECT_TRUE(InStore(StoreLocation::LocalMachine, "My").empty());

    std::u16string container;
    // This second attempt must put the certificate into the machine store too, so the earlier lock
    // left nothing behind that blocks later installs.
    EXPECT_TRUE(InstallCredentialCertificate(text.c_str(), container));
    EXPECT_EQ(InStore(StoreLocation::LocalMachine, "My"), std::set<std::string>{Thumbprint(m_pki->endEntity.get())});
}

TEST_F(CertificateInstallerTest, RefusedProviderSignatureAsksForTheSystemUpdateOnce)
{
    // A separate installation with its own string table supplies the caption and message text the
    // box must show.
    TestInstallation::Options options;
    options.englishSource = "91=Error\n241=The provider cannot be loaded. Please install the update.\n";
    TestInstallation installation(options);
    const fs::path notALibrary = installation.Root() / "provider.so";
    // A file that is no shared library makes the provider's signature be refused.
    std::ofstream(notALibrary) << "this is no shared library\n";
    installation.SetMachineValue("ProviderLibrary", notALibrary.string());
    // Records the URLs the installer asks to open, so the test can check which page it requested.
    RecordingUrlOpener opener(installation.Root());

    MessageBoxRecorder boxes;
    std::u16string container;
    const std::string first = TestCertificateText(m_pki->endEntity.get());
    const std::string second = TestCertificateText(m_pki->twinA.get());
    // The first install fails on the refused provider but has already written the container name.
    EXPECT_FALSE(InstallCredentialCertificate(first.c_str(), container));
    EXPECT_EQ(container, KeyContainerName(m_pki->endEntity.get()));
    // The second install succeeds because the probe is not repeated within the run.
    EXPECT_TRUE(InstallCredentialCertificate(second.c_str(), container));

    const std::vector<MessageBoxRequest> shown = boxes.Boxes();
    // Exactly one box, so the second install did not ask again.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(u"The provider cannot be loaded."), std::u16string::npos);
    EXPECT_EQ(shown[0].caption, u"Error");
    // Only the icon bits of the style are compared, so other style flags may vary.
    EXPECT_EQ(shown[0].style & MB_ICONMASK, MB_ICONERROR);
    // The installer also asks to open the provider update catalog page.
    EXPECT_EQ(opener.WaitForOpened(), "1|" + std::string(kProviderUpdateCatalogUrl));

    const std::string log = installation.LogText();
    // The log records both the refused signature and the acquire error code.
    EXPECT_NE(log.find("WIN32 error: \"Invalid Signature.\"\r\n"), std::string::npos);
    EXPECT_NE(log.find("CryptAcquireContext failed. ErrorCode: -2146893818.\r\n"), std::string::npos);
}

}  // namespace
