/*
 * Tests FolderCertificateStores and the stores it opens: each store is a folder holding, per
 * certificate, a thumbprint-named ".der" and ".properties" file, plus a ".lock" file that
 * serialises writers. The tests add, find, enumerate, match and delete entries, replace
 * certificates of the same issuer and serial, inherit properties, refuse malformed properties, set
 * folder and file modes, and follow the lock protocol through kills, lock holders, planted lock
 * files and held stores that keep their lock until their owner ends. Entry and Binding build the
 * entries, a suite-wide TestPki supplies certificates, and each test gets fresh user and machine
 * roots. Every store operation returns a std::error_code whose empty value means success.
 */
#include "app/gallery/pki/TestPki.h"
#include "platform/FolderCertificateStore.h"
#include "platform/UniqueFd.h"
#include "platform/X509Certificate.h"
#include "tests/support/crash/KillPoints.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/files/ScopedUmask.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/wait/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// StoreCertificate::FromDer fills the DER and thumbprint from the certificate's encoding; the
// binding and properties are then set by the test, so one certificate can be stored with different
// bindings.
StoreCertificate Entry(const X509* certificate, std::optional<KeyProvInfo> binding = std::nullopt,
                       std::map<std::string, std::string> properties = {})
{
    auto entry = StoreCertificate::FromDer(CertificateDer(certificate));
    EXPECT_TRUE(entry.has_value());
    entry->keyProvInfo = std::move(binding);
    entry->properties = std::move(properties);
    return *entry;
}

KeyProvInfo Binding(std::string container)
{
    // Only the container name varies; the properties file shows the three numbers as
    // ProviderType=1, Flags=0 and KeySpec=2, so they follow the provider name in that order.
    return {std::move(container), "Quorrin-CA RSSP CSP v2.0", 1, 0, 2};
}

// Keeps Enumerate's order; the tests compare the result with sorted vectors, so they expect
// Enumerate to list entries in thumbprint order.
std::vector<std::string> Thumbprints(CertificateStore& store)
{
    std::vector<std::string> thumbprints;
    for (const auto& entry : store.Enumerate())
        thumbprints.push_back(entry.thumbprint);
    return thumbprints;
}

class CertificateStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { m_pki = new TestPki; }
    static void TearDownTestSuite()
    {
        delete m_pki;
        m_pki = nullptr;
    }

    // Opens a current-user store, "My" unless named; on failure it records a non-fatal failure
    // with the error message and returns null, which the caller then dereferences.
    std::unique_ptr<CertificateStore> OpenStore(std::string_view name = "My")
    {
        std::error_code error;
        auto store = m_stores.Open(StoreLocation::CurrentUser, name, error);
        EXPECT_TRUE(store) << error.message();
        return store;
    }

    static TestPki* m_pki;
    TempFolder m_folder;
    // Both roots lie under the test's temporary folder; Open creates store folders as needed, as
    // the mode test shows, so nothing has to exist beforehand.
    FolderCertificateStores m_stores{m_folder.path() / "user", m_folder.path() / "machine"};
};

TestPki* CertificateStoreTest::m_pki = nullptr;

TEST_F(CertificateStoreTest, CertificateIsKeptUnderItsThumbprintWithItsBindingInThePropertyFile)
{
    auto store = OpenStore();
    const StoreCertificate entry = Entry(m_pki->endEntity.get(), Binding("90015098-3CD2-4FB0-D696-3F7D28E17F72"),
                                         {{"FriendlyName", "Nguyễn Văn A"}});
    // An empty error code is success, so ASSERT_FALSE asserts the addition worked.
    ASSERT_FALSE(store->Add(entry, AddDisposition::ReplaceExistingInheritProperties));

    // The thumbprint is the SHA-1 of the DER, computed here by OpenSSL's own certificate digest.
    unsigned char digest[20];
    unsigned int length = 0;
    ASSERT_EQ(X509_digest(m_pki->endEntity.get(), EVP_sha1(), digest, &length), 1);
    std::string expected;
    for (unsigned i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        expected += hex;
    }
    const fs::path folder = m_folder.path() / "user" / "My";
    const std::vector<std::uint8_t> der = CertificateDer(m_pki->endEntity.get());
    EXPECT_EQ(ReadText(folder / (expected + ".der")), std::string(der.begin(), der.end()));
    // The binding is written first, each field prefixed "KeyProvInfo.", in a fixed order, then the
    // other properties one per line as name=value, each line ending in a newline, UTF-8 values
    // kept as given.
    EXPECT_EQ(ReadText(folder / (expected + ".properties")),
              "KeyProvInfo.ContainerName=90015098-3CD2-4FB0-D696-3F7D28E17F72\n"
              "KeyProvInfo.ProviderName=Quorrin-CA RSSP CSP v2.0\n"
              "KeyProvInfo.ProviderType=1\n"
              "KeyProvInfo.Flags=0\n"
              "KeyProvInfo.KeySpec=2\n"
              "FriendlyName=Nguyễn Văn A\n");

    // Reading back through Find must return the same DER, binding and property that were written.
    const auto found = store->Find(entry.thumbprint);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->der, der);
    EXPECT_EQ(found->keyProvInfo, Binding("90015098-3CD2-4FB0-D696-3F7D28E17F72"));
    EXPECT_EQ(found->properties.at("FriendlyName"), "Nguyễn Văn A");
}

TEST_F(CertificateStoreTest, FindAcceptsAnyLetterCaseAndReportsAbsentCertificates)
{
    auto store = OpenStore();
    const StoreCertificate entry = Entry(m_pki->root.get());
    ASSERT_FALSE(store->Add(entry, AddDisposition::ReplaceExistingInheritProperties));
    // Thumbprints are stored as uppercase hex; the lowered copy checks that Find folds the case
    // before looking.
    std::string lower = entry.thumbprint;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(store->Find(lower));
    EXPECT_FALSE(store->Find(Entry(m_pki->intermediate.get()).thumbprint));
    // A thumbprint shaped like a relative path finds nothing.
    EXPECT_FALSE(store->Find("../../etc/passwd"));
}

TEST_F(CertificateStoreTest, ReinstallKeepsOneCopyAndInheritsProperties)
{
    auto store = OpenStore();
    // The second addition replaces the binding and merges properties: a value in the new copy wins
    // (Note becomes "new"), and a property only the old copy had (FriendlyName) is kept.
    ASSERT_FALSE(store->Add(Entry(m_pki->endEntity.get(), Binding("OLD"), {{"FriendlyName", "kept"}, {"Note", "old"}}),
                            AddDisposition::ReplaceExistingInheritProperties));
    ASSERT_FALSE(store->Add(Entry(m_pki->endEntity.get(), Binding("NEW"), {{"Note", "new"}}),
                            AddDisposition::ReplaceExistingInheritProperties));

    const auto entries = store->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].keyProvInfo, Binding("NEW"));
    EXPECT_EQ(entries[0].properties, (std::map<std::string, std::string>{{"FriendlyName", "kept"}, {"Note", "new"}}));

    // Without a binding of its own the new copy keeps the old one's.
    ASSERT_FALSE(store->Add(Entry(m_pki->endEntity.get()), AddDisposition::ReplaceExistingInheritProperties));
    ASSERT_EQ(store->Enumerate().size(), 1u);
    EXPECT_EQ(store->Enumerate()[0].keyProvInfo, Binding("NEW"));
}

TEST_F(CertificateStoreTest, ReplacingACertificateWithTheSameIssuerAndSerialDropsTheOldEncoding)
{
    auto store = OpenStore();
    // twinA and twinB share issuer and serial but differ in encoding, so their thumbprints differ;
    // adding B removes A's files and B inherits A's FriendlyName while keeping its own binding.
    ASSERT_FALSE(store->Add(Entry(m_pki->twinA.get(), Binding("A"), {{"FriendlyName", "twin"}}),
                            AddDisposition::ReplaceExistingInheritProperties));
    ASSERT_FALSE(store->Add(Entry(m_pki->twinB.get(), Binding("B")), AddDisposition::ReplaceExistingInheritProperties));

    const auto entries = store->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].thumbprint, Entry(m_pki->twinB.get()).thumbprint);
    EXPECT_EQ(entries[0].keyProvInfo, Binding("B"));
    EXPECT_EQ(entries[0].properties.at("FriendlyName"), "twin");
    EXPECT_FALSE(fs::exists(m_folder.path() / "user" / "My" / (Entry(m_pki->twinA.get()).thumbprint + ".properties")));
}

// An addition killed at any point leaves, once the store is next opened, exactly one of the two
// certificates of that issuer and serial, with its own binding, and no files besides the entries.
TEST_F(CertificateStoreTest, ReplacementKilledAnywhereIsSettledWhenTheStoreIsNextOpened)
{
    const fs::path folder = m_folder.path() / "user" / "My";
    const std::string a = Entry(m_pki->twinA.get()).thumbprint;
    const std::string b = Entry(m_pki->twinB.get()).thumbprint;
    bool sawNew = false;
    bool sawOld = false;
    // The first lambda resets the store and adds twinA with binding A; the second adds twinB with
    // binding B and is killed at each system call in turn; the third checks the state after the
    // kill at call n.
    const int points = KillAtEachSystemCall(
        [&] {
            fs::remove_all(folder);
            ASSERT_FALSE(OpenStore()->Add(Entry(m_pki->twinA.get(), Binding("A")),
                                          AddDisposition::ReplaceExistingInheritProperties));
        },
        [&] {
            OpenStore()->Add(Entry(m_pki->twinB.get(), Binding("B")), AddDisposition::ReplaceExistingInheritProperties);
        },
        [&](int n) {
            SCOPED_TRACE("killed at call " + std::to_string(n));
            // Opening the store is what settles a half-finished replacement, so the check opens a
            // fresh store before listing.
            const auto entries = OpenStore()->Enumerate();
            ASSERT_EQ(entries.size(), 1u);
            const bool isNew = entries[0].thumbprint == b;
            (isNew ? sawNew : sawOld) = true;
            EXPECT_EQ(entries[0].keyProvInfo, Binding(isNew ? "B" : "A"));
            const std::string kept = isNew ? b : a;
            std::set<std::string> names;
            for (const auto& file : fs::directory_iterator(folder))
                names.insert(file.path().filename().string());
            // Besides the surviving entry's two files only ".lock" may remain: no temporary file,
            // and no file of the other twin.
            EXPECT_EQ(names, (std::set<std::string>{".lock", kept + ".der", kept + ".properties"}));
        });
    if (points < 0)
        GTEST_SKIP() << "this system does not let a process trace its child";
    // Both outcomes must occur over the kill points, proving that kills landed before and after
    // the replacement took effect.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST_F(CertificateStoreTest, AddNewerReplacesOnlyAnOlderCopy)
{
    // The same issuer and serial number, valid from different dates.
    auto version = [&](const char* notBefore) {
        // Every version has the same issuer, serial 500 and key; only notBefore differs, so all
        // versions match each other for replacement.
        return MakeTestCertificate({.commonName = "Renewed CA",
                                    .issuer = m_pki->root.get(),
                                    .issuerKey = m_pki->rootKey.get(),
                                    .key = m_pki->intermediateKey.get(),
                                    .serial = 500,
                                    .constraints = TestConstraints::CertificateAuthority,
                                    .notBefore = notBefore});
    };
    const X509Ptr current = version("20260101000000Z");
    struct Case {
        const char* name;
        const char* notBefore;
        bool replaces;
    };
    // AddNewer replaces only a strictly later notBefore: 2026-06-01 beats 2026-01-01, while an
    // equal or earlier date is refused with file_exists and leaves the stored copy as it was.
    for (const Case& c : {Case{"equal", "20260101000000Z", false}, Case{"older", "20250101000000Z", false},
                          Case{"newer", "20260601000000Z", true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // With the folder itself as the user root and no machine root, the store lives directly at
        // folder/"CA".
        FolderCertificateStores stores(folder.path(), {});
        std::error_code error;
        auto store = stores.Open(StoreLocation::CurrentUser, "CA", error);
        ASSERT_TRUE(store);
        ASSERT_FALSE(store->Add(Entry(current.get(), std::nullopt, {{"FriendlyName", "current"}}),
                                AddDisposition::AddNewerInheritProperties));
        // The properties text before the candidate lets the refused cases prove that nothing was
        // rewritten.
        const std::string before = ReadText(folder.path() / "CA" / (Entry(current.get()).thumbprint + ".properties"));

        const X509Ptr candidate = version(c.notBefore);
        const std::error_code result = store->Add(Entry(candidate.get(), std::nullopt, {{"Note", "candidate"}}),
                                                  AddDisposition::AddNewerInheritProperties);

        const auto entries = store->Enumerate();
        ASSERT_EQ(entries.size(), 1u);
        if (c.replaces) {
            EXPECT_FALSE(result);
            EXPECT_EQ(entries[0].thumbprint, Entry(candidate.get()).thumbprint);
            EXPECT_EQ(entries[0].properties,
                      (std::map<std::string, std::string>{{"FriendlyName", "current"}, {"Note", "candidate"}}));
        } else {
            EXPECT_EQ(result, std::errc::file_exists);
            EXPECT_EQ(entries[0].thumbprint, Entry(current.get()).thumbprint);
            EXPECT_EQ(ReadText(folder.path() / "CA" / (entries[0].thumbprint + ".properties")), before);
        }
    }
}

TEST_F(CertificateStoreTest, AddNewerAddsACertificateWithoutMatch)
{
    auto store = OpenStore("ROOT");
    // No stored certificate shares issuer and serial with either one, so AddNewer simply adds
    // both.
    EXPECT_FALSE(store->Add(Entry(m_pki->root.get()), AddDisposition::AddNewerInheritProperties));
    EXPECT_FALSE(store->Add(Entry(m_pki->intermediate.get()), AddDisposition::AddNewerInheritProperties));
    EXPECT_EQ(store->Enumerate().size(), 2u);
}

TEST_F(CertificateStoreTest, IssuerNamesMatchOnlyByteForByte)
{
    // One serial number; issuer names that read alike but differ in letter case or in the string
    // type of a value are different issuers, so none of these replaces another.
    const X509NamePtr issuer = MakeTestName("Kestrum Case CA");
    const X509NamePtr upperCase = MakeTestName("KESTRUM CASE CA");
    // Same text, stored as a PrintableString instead of the default string type, so the encoded
    // name bytes differ.
    const X509NamePtr printable = MakeTestName("Kestrum Case CA", V_ASN1_PRINTABLESTRING);
    const auto issued = [&](const X509_NAME* issuerName, const char* holder, EVP_PKEY* key) {
        return MakeTestCertificate({.commonName = holder,
                                    .issuerName = issuerName,
                                    .issuerKey = m_pki->intermediateKey.get(),
                                    .key = key,
                                    .serial = 5});
    };
    const X509Ptr first = issued(issuer.get(), "First", m_pki->twinKeyA.get());
    const X509Ptr inUpperCase = issued(upperCase.get(), "Second", m_pki->twinKeyB.get());
    const X509Ptr asPrintable = issued(printable.get(), "Third", m_pki->plainKey.get());
    auto store = OpenStore();
    // All three share serial 5 and the signing key but differ in issuer name bytes, so each
    // becomes its own entry.
    for (const X509* certificate : {first.get(), inUpperCase.get(), asPrintable.get()})
        ASSERT_FALSE(store->Add(Entry(certificate), AddDisposition::ReplaceExistingInheritProperties));
    EXPECT_EQ(store->Enumerate().size(), 3u);

    // The same bytes are the same issuer: the new certificate takes the first one's place.
    const X509Ptr replacement = issued(issuer.get(), "Fourth", m_pki->endEntityKey.get());
    ASSERT_FALSE(store->Add(Entry(replacement.get()), AddDisposition::ReplaceExistingInheritProperties));
    std::vector<std::string> expected{Entry(inUpperCase.get()).thumbprint, Entry(asPrintable.get()).thumbprint,
                                      Entry(replacement.get()).thumbprint};
    // Sorted because Thumbprints returns entries in thumbprint order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Thumbprints(*store), expected);
}

TEST_F(CertificateStoreTest, DeletingWhileEnumeratingRemovesEveryMatch)
{
    auto store = OpenStore();
    for (const X509* certificate : {m_pki->root.get(), m_pki->intermediate.get(), m_pki->endEntity.get(),
                                    m_pki->noBasicConstraints.get(), m_pki->twinA.get()})
        ASSERT_FALSE(store->Add(Entry(certificate), AddDisposition::ReplaceExistingInheritProperties));

    // Everything the intermediate issued goes; the walk must not skip neighbours of deleted entries.
    for (const auto& entry : store->Enumerate()) {
        const X509Ptr parsed = ParseCertificateDer(entry.der);
        // X509_NAME_cmp returns 0 for equal names; the end entity, noBasicConstraints and twinA
        // carry the intermediate as issuer, so only root and intermediate must remain.
        if (X509_NAME_cmp(X509_get_issuer_name(parsed.get()), X509_get_subject_name(m_pki->intermediate.get())) == 0) {
            EXPECT_FALSE(store->Delete(entry));
        }
    }
    std::vector<std::string> expected{Entry(m_pki->root.get()).thumbprint, Entry(m_pki->intermediate.get()).thumbprint};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Thumbprints(*store), expected);
    EXPECT_FALSE(
        fs::exists(m_folder.path() / "user" / "My" / (Entry(m_pki->endEntity.get()).thumbprint + ".properties")));
    // Deleting what is already gone is no failure.
    EXPECT_FALSE(store->Delete(Entry(m_pki->endEntity.get())));
}

TEST_F(CertificateStoreTest, FilesThatAreNotCertificateEntriesAreNotListed)
{
    auto store = OpenStore();
    ASSERT_FALSE(store->Add(Entry(m_pki->root.get()), AddDisposition::ReplaceExistingInheritProperties));
    const fs::path folder = m_folder.path() / "user" / "My";
    // A certificate stored under a name that is not its thumbprint, and a file that is no certificate.
    fs::copy_file(folder / (Entry(m_pki->root.get()).thumbprint + ".der"),
                  folder / "0000000000000000000000000000000000000000.der");
    std::ofstream(folder / "1111111111111111111111111111111111111111.der") << "not a certificate";
    std::ofstream(folder / "notes.der") << "x";
    // Only a ".der" named after its own thumbprint and parsing as a certificate is listed; the
    // misnamed copy, the unparsable file and "notes.der" are all left out.
    EXPECT_EQ(Thumbprints(*store), std::vector<std::string>{Entry(m_pki->root.get()).thumbprint});
}

TEST_F(CertificateStoreTest, InvalidPropertiesAreRefused)
{
    auto store = OpenStore();
    // A newline in a value would split the line in two, a property named "KeyProvInfo.*" would
    // pose as part of the binding, and a newline in the container would inject a binding line;
    // each is refused with invalid_argument, and nothing is stored.
    EXPECT_EQ(store->Add(Entry(m_pki->root.get(), std::nullopt, {{"Name", "two\nlines"}}),
                         AddDisposition::ReplaceExistingInheritProperties),
              std::errc::invalid_argument);
    EXPECT_EQ(store->Add(Entry(m_pki->root.get(), std::nullopt, {{"KeyProvInfo.ProviderName", "forged"}}),
                         AddDisposition::ReplaceExistingInheritProperties),
              std::errc::invalid_argument);
    EXPECT_EQ(store->Add(Entry(m_pki->root.get(), Binding("a\nKeyProvInfo.ProviderName=x")),
                         AddDisposition::ReplaceExistingInheritProperties),
              std::errc::invalid_argument);
    EXPECT_TRUE(store->Enumerate().empty());
}

TEST_F(CertificateStoreTest, StoreThatCannotBeWrittenIsDenied)
{
    // A path below a regular file cannot become a folder, whoever asks.
    const fs::path regularFile = m_folder.path() / "file";
    std::ofstream(regularFile) << "x";
    // The machine root lies under a regular file, so its store cannot be created and the opening
    // fails, while the user root still opens.
    FolderCertificateStores stores(m_folder.path() / "user", regularFile / "machine");
    std::error_code error;
    EXPECT_FALSE(stores.Open(StoreLocation::LocalMachine, "My", error));
    EXPECT_TRUE(error);
    error.clear();
    EXPECT_TRUE(stores.Open(StoreLocation::CurrentUser, "My", error)) << error.message();

    FolderCertificateStores unconfigured(m_folder.path() / "user", {});
    // With no machine root configured, opening a machine store reports permission_denied.
    EXPECT_FALSE(unconfigured.Open(StoreLocation::LocalMachine, "My", error));
    EXPECT_EQ(error, std::errc::permission_denied);

    // A store name that climbs out of the root with ".." is refused as invalid_argument.
    EXPECT_FALSE(stores.Open(StoreLocation::CurrentUser, "../escape", error));
    EXPECT_EQ(error, std::errc::invalid_argument);
}

// The stores' folders and files have the modes of the store, whatever the umask: the current
// user's 0700, the local machine's 0755 with 0644 files that every user's provider reads. The
// lock file is the writers' alone (0600), also where one with a wider mode stood before.
TEST_F(CertificateStoreTest, StoreFoldersAndFilesHaveTheirModesWhateverTheUmask)
{
    const auto modeOf = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Masking with 07777 keeps the permission bits together with setuid, setgid and sticky,
        // and drops the file type bits.
        return info.st_mode & 07777;
    };
    // Running under umask 0000 and 0077 shows the modes are set by the store itself; with 0077, a
    // machine file that relied on the umask would come out 0600 instead of 0644.
    for (const mode_t mask : {0000, 0077}) {
        const TempFolder root;
        const fs::path user = root.path() / "data" / "CertificateStores";
        const fs::path machine = root.path() / "machine";
        const ScopedUmask umask(mask);
        fs::create_directories(root.path() / "older" / "My");
        // A pre-existing machine store whose lock file is 0644 checks that opening narrows an
        // older lock file to 0600.
        std::ofstream(root.path() / "older" / "My" / ".lock").flush();
        ::chmod((root.path() / "older" / "My" / ".lock").c_str(), 0644);
        FolderCertificateStores stores(user, machine);
        std::error_code error;
        for (const char* name : {"My", "CA", "ROOT"})
            ASSERT_TRUE(stores.Open(StoreLocation::CurrentUser, name, error)) << error.message();
        auto machineStore = stores.Open(StoreLocation::LocalMachine, "My", error);
        ASSERT_TRUE(machineStore) << error.message();
        const StoreCertificate entry = Entry(m_pki->endEntity.get(), Binding("90015098-3CD2-4FB0-D696-3F7D28E17F72"));
        ASSERT_FALSE(machineStore->Add(entry, AddDisposition::ReplaceExistingInheritProperties));

        // The "data" folder above the user root is created 0700 as well, not only the store
        // folders.
        for (const fs::path& folder : {root.path() / "data", user, user / "My", user / "CA", user / "ROOT"})
            EXPECT_EQ(modeOf(folder), 0700u) << std::oct << "umask " << mask << ", " << folder;
        for (const fs::path& folder : {machine, machine / "My"})
            EXPECT_EQ(modeOf(folder), 0755u) << std::oct << "umask " << mask << ", " << folder;
        for (const std::string& file : {entry.thumbprint + ".der", entry.thumbprint + ".properties"})
            EXPECT_EQ(modeOf(machine / "My" / file), 0644u) << std::oct << "umask " << mask << ", " << file;
        for (const fs::path& folder : {user / "My", machine / "My"})
            EXPECT_EQ(modeOf(folder / ".lock"), 0600u) << std::oct << "umask " << mask << ", " << folder;
        FolderCertificateStores older(root.path() / "user", root.path() / "older");
        ASSERT_TRUE(older.Open(StoreLocation::LocalMachine, "My", error)) << error.message();
        EXPECT_EQ(modeOf(root.path() / "older" / "My" / ".lock"), 0600u) << std::oct << "umask " << mask;
    }
}

TEST_F(CertificateStoreTest, AStoreFolderThatGrantsMoreIsUsedAndReported)
{
    const fs::path machine = m_folder.path() / "machine";
    fs::create_directories(machine / "My");
    ::chmod((machine / "My").c_str(), 0777);
    std::vector<std::tuple<fs::path, mode_t, mode_t>> reported;
    // The callback receives the folder, the mode found and the mode wanted; the new user store is
    // created with its mode and reports nothing, so only the 0777 machine folder is reported,
    // against 0755.
    m_stores.OnLooseFolder(
        [&](const fs::path& folder, mode_t found, mode_t wanted) { reported.emplace_back(folder, found, wanted); });
    std::error_code error;
    EXPECT_TRUE(m_stores.Open(StoreLocation::LocalMachine, "My", error)) << error.message();
    EXPECT_TRUE(m_stores.Open(StoreLocation::CurrentUser, "My", error)) << error.message();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], std::make_tuple(machine / "My", mode_t{0777}, mode_t{0755}));
}

TEST_F(CertificateStoreTest, ReadOnlyStoreFolderIsDenied)
{
    // Permission bits do not restrict the superuser, so a read-only folder would still open.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path folder = m_folder.path() / "machine" / "My";
    fs::create_directories(folder);
    // With owner read and search only (0500), no file can be created in the folder, and the
    // opening reports permission_denied; the mode is restored afterwards so the temporary folder
    // can be removed.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::error_code error;
    EXPECT_FALSE(m_stores.Open(StoreLocation::LocalMachine, "My", error));
    EXPECT_EQ(error, std::errc::permission_denied);
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(CertificateStoreTest, AdditionWaitsForAnotherHolderOfTheStoreLock)
{
    auto store = OpenStore();
    // The store has already created ".lock"; flock locks belong to an open file description, so
    // this separate open blocks the store's lock even inside the same process.
    const int fd = ::open((m_folder.path() / "user" / "My" / ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    std::atomic<bool> done = false;
    std::thread writer([&] {
        EXPECT_FALSE(store->Add(Entry(m_pki->root.get()), AddDisposition::ReplaceExistingInheritProperties));
        done = true;
    });
    // After 200 ms the writer must still be waiting and must not have written the ".der".
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(m_folder.path() / "user" / "My" / (Entry(m_pki->root.get()).thumbprint + ".der")));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Releasing the lock lets the waiting addition finish, leaving one entry.
    writer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(store->Enumerate().size(), 1u);
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Another program holds a store's lock for as long as it likes: every operation ends within the
// limit without touching the store (the first one waits the limit, the ones after it try once),
// each end is told with the store's folder, and once the holder lets go the next one gets through.
TEST_F(CertificateStoreTest, ALockAnotherProgramKeepsEndsEachOperationWithinTheLimit)
{
    using namespace kestrum::test;
    std::vector<std::pair<fs::path, std::chrono::milliseconds>> told;
    // The callback receives the store folder and how long the operation waited before giving up.
    m_stores.OnLockHeld(
        [&](const fs::path& folder, std::chrono::milliseconds waited) { told.emplace_back(folder, waited); });
    auto store = OpenStore();
    const StoreCertificate kept = Entry(m_pki->root.get());
    const StoreCertificate added = Entry(m_pki->endEntity.get(), Binding("E"));
    ASSERT_FALSE(store->Add(kept, AddDisposition::ReplaceExistingInheritProperties));
    const fs::path folder = m_folder.path() / "user" / "My";
    // The names before the holder takes the lock let the test check later that the failed
    // operations wrote nothing.
    const std::set<std::string> before = Names(folder);

    LockHolder holder(folder / ".lock");
    ASSERT_TRUE(holder.Holds());

    struct Outcomes {
        std::error_code opened, addition, deletion;
        std::size_t listed = 0;
        bool found = true;
        std::chrono::steady_clock::duration took{};
    } outcomes;
    const bool endedWhileHeld = EndsWhileHeld(
        holder,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            std::error_code error;
            if (!m_stores.Open(StoreLocation::CurrentUser, "My", error))
                outcomes.opened = error;
            // The open, add, delete, enumerate and find each meet the held lock in turn, all
            // through the same store objects.
            outcomes.addition = store->Add(added, AddDisposition::ReplaceExistingInheritProperties);
            outcomes.deletion = store->Delete(kept);
            outcomes.listed = store->Enumerate().size();
            outcomes.found = store->Find(kept.thumbprint).has_value();
            outcomes.took = std::chrono::steady_clock::now() - start;
        },
        "the store operations");
    ASSERT_TRUE(endedWhileHeld) << "the operations waited for the lock's holder";

    // Each writing operation fails with resource_unavailable_try_again, while the reading ones
    // come back empty: Enumerate lists nothing and Find finds nothing.
    const auto heldError = std::make_error_code(std::errc::resource_unavailable_try_again);
    EXPECT_EQ(outcomes.opened, heldError);
    EXPECT_EQ(outcomes.addition, heldError);
    EXPECT_EQ(outcomes.deletion, heldError);
    EXPECT_EQ(outcomes.listed, 0u);
    EXPECT_FALSE(outcomes.found);
    EXPECT_LT(outcomes.took, kStoreLockWait + kTimeOutSlack);
    // Five reports come in, one per operation: the first waited the full kStoreLockWait, and the
    // later ones tried once and waited less, all naming the store folder.
    ASSERT_EQ(told.size(), 5u);
    EXPECT_GE(told[0].second, kStoreLockWait);
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, folder) << i;
        if (i > 0) {
            EXPECT_LT(told[i].second, kStoreLockWait) << i;
        }
    }
    EXPECT_EQ(Names(folder), before);  // nothing written, nothing half-written

    // Once the holder has let go, the addition succeeds without another report, so the count stays
    // at five.
    ASSERT_FALSE(store->Add(added, AddDisposition::ReplaceExistingInheritProperties));
    std::vector<std::string> both{kept.thumbprint, added.thumbprint};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Thumbprints(*store), both);
    EXPECT_EQ(Thumbprints(*OpenStore()), both);
    EXPECT_EQ(told.size(), 5u);
}

ino_t Inode(const fs::path& path)
{
    struct stat st {};
    // Gives 0 when stat fails, so a missing file compares unequal to any written file's inode.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct stat LinkStatus(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Whatever stands at a store's ".lock" other than a lock file of the store's own (a link, a pipe,
// a file with a second name, another user's file, a wider mode) is replaced by a new file of the
// program's, 0600, without waiting, even for another user who opened and locked the old file
// before, and without touching what stood there. The store works, and its next opening keeps the
// new file.
TEST_F(CertificateStoreTest, ALockFileThatIsNotTheStoresOwnIsReplacedUntouched)
{
    using namespace kestrum::test;
    // The uid named nobody is the other user the root-only cases give files and locks to.
    const uid_t nobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    // The machine's store (0755), so that another user can reach its lock file.
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    const fs::path folder = m_folder.path() / "machine" / "My";
    const fs::path lock = folder / ".lock";
    const fs::path elsewhere = m_folder.path() / "elsewhere";
    std::optional<LockHolder> holder;
    const auto plainFile = [](const fs::path& path, mode_t mode) {
        std::ofstream(path).flush();
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    };
    struct Case {
        const char* name;
        bool asAnotherUser;
        std::function<void()> plant;
        // For cases whose link points at another file, the mode that file must still have
        // afterwards, showing that the store neither changed nor chmodded it through the link.
        std::optional<mode_t> elsewhereKeeps;
    };
    const Case cases[] = {
        {"a link to a file of mode 4755", false,
         [&] {
             plainFile(elsewhere, 04755);
             fs::create_symlink(elsewhere, lock);
         },
         04755},
        {"a link to a file that would do as a lock file", false,
         [&] {
             plainFile(elsewhere, 0600);
             fs::create_symlink(elsewhere, lock);
         },
         0600},
        {"a pipe", false, [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, std::nullopt},
        {"a file with a second name", false,
         [&] {
             plainFile(elsewhere, 0600);
             fs::create_hard_link(elsewhere, lock);
         },
         0600},
        {"a file of another user", true,
         [&] {
             plainFile(lock, 0600);
             ASSERT_EQ(::chown(lock.c_str(), nobody, nobody), 0);
         },
         std::nullopt},
        {"a file of mode 0644 that another user opened and locked", true,
         [&] {
             plainFile(lock, 0644);
             holder.emplace(lock, nobody);
             ASSERT_TRUE(holder->Holds());
         },
         std::nullopt},
    };
    const StoreCertificate entry = Entry(m_pki->root.get());
    std::vector<std::string> notTried;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need another user can only be set up as root; elsewhere they are collected
        // and reported as skipped at the end.
        if (c.asAnotherUser && !asRoot) {
            notTried.emplace_back(c.name);
            continue;
        }
        fs::remove_all(m_folder.path() / "machine");
        fs::remove(elsewhere);
        fs::create_directories(folder);
        c.plant();
        if (HasFatalFailure())
            return;
        // The planted object's inode, read without following links, lets the test check that
        // ".lock" now names a different file.
        const ino_t planted = LinkStatus(lock).st_ino;

        std::error_code opened;
        // Starting from interrupted means an opening that never reached Add still fails the check
        // below.
        std::error_code added = std::make_error_code(std::errc::interrupted);
        UniqueFd pipeWriter;
        // The first lambda opens the store and adds; the second releases whatever could make it
        // wait, dropping the other user's lock and, for a pipe, opening its write end so that a
        // blocked read open would go on; per the message, `ended` says the opening finished before
        // that release.
        const bool ended = EndsBeforeRelease(
            [&] {
                auto store = m_stores.Open(StoreLocation::LocalMachine, "My", opened);
                if (store)
                    added = store->Add(entry, AddDisposition::ReplaceExistingInheritProperties);
            },
            [&] {
                holder.reset();
                // A reader that waits at a pipe goes on while a writer has it open.
                if (S_ISFIFO(LinkStatus(lock).st_mode))
                    pipeWriter.Reset(::open(lock.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            },
            "the store's opening");
        EXPECT_TRUE(ended) << "the opening waited";
        EXPECT_FALSE(opened) << opened.message();
        EXPECT_FALSE(added) << added.message();

        // The new ".lock" must be a regular 0600 file owned by the test's user, with a single link
        // and an inode other than the planted one.
        const struct stat now = LinkStatus(lock);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_mode & 07777, 0600u) << std::oct << now.st_mode;
        EXPECT_EQ(now.st_uid, ::geteuid());
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_NE(now.st_ino, planted);
        if (c.elsewhereKeeps) {
            const struct stat kept = LinkStatus(elsewhere);
            EXPECT_EQ(kept.st_mode & 07777, *c.elsewhereKeeps) << std::oct << kept.st_mode;
        }
        std::error_code again;
        EXPECT_TRUE(m_stores.Open(StoreLocation::LocalMachine, "My", again)) << again.message();
        // A second opening finds a lock file of the store's own and keeps it, so the inode does
        // not change.
        EXPECT_EQ(LinkStatus(lock).st_ino, now.st_ino) << "a lock file of the store's own was replaced";
    }
    if (!notTried.empty()) {
        std::string names;
        for (const std::string& name : notTried)
            names += " " + name + ";";
        GTEST_SKIP() << "only root can act as another user; not tried:" << names;
    }
}

// A store keeps its lock file open from one operation to the next. Should ".lock" name another
// file meanwhile (another process of the program put a new one in place), the next operation takes
// its lock on the file named now: another holder of that one keeps the operation out.
TEST_F(CertificateStoreTest, AnOperationLocksTheLockFileTheStoreNamesNow)
{
    using namespace kestrum::test;
    // PerOperation holding with a 200 ms lock wait and no machine root; the store locks ".lock"
    // anew for each operation.
    FolderCertificateStores stores(m_folder.path() / "user", {}, StoreHolding::PerOperation,
                                   std::chrono::milliseconds(200));
    std::error_code error;
    auto store = stores.Open(StoreLocation::CurrentUser, "My", error);
    ASSERT_TRUE(store) << error.message();
    const fs::path folder = m_folder.path() / "user" / "My";
    std::ofstream(folder / "new").flush();
    ASSERT_EQ(::chmod((folder / "new").c_str(), 0600), 0);
    // The rename puts a new file at ".lock" while the store still has the old one open.
    fs::rename(folder / "new", folder / ".lock");

    LockHolder holder(folder / ".lock");
    ASSERT_TRUE(holder.Holds());
    const StoreCertificate entry = Entry(m_pki->root.get());
    std::error_code added;
    ASSERT_TRUE(EndsWhileHeld(
        holder, [&] { added = store->Add(entry, AddDisposition::ReplaceExistingInheritProperties); }, "the addition"));
    // The addition locked the file named now, which the holder keeps, so it gave up with
    // resource_unavailable_try_again and wrote no ".der"; once the holder is gone, the same
    // addition succeeds.
    EXPECT_EQ(added, std::errc::resource_unavailable_try_again);
    EXPECT_FALSE(fs::exists(folder / (entry.thumbprint + ".der")));
    EXPECT_FALSE(store->Add(entry, AddDisposition::ReplaceExistingInheritProperties));
    EXPECT_EQ(Thumbprints(*store), std::vector<std::string>{entry.thumbprint});
}

// Two openings that find a pipe at ".lock" at the same time each put a new lock file in place;
// whichever they lock, they lock the same one, so that never both hold the store.
TEST_F(CertificateStoreTest, OpeningsThatReplaceTheLockFileAtOnceLockTheSameFile)
{
    const fs::path folder = m_folder.path() / "user" / "My";
    fs::create_directories(folder);
    // A zero wait makes each opening try the lock once.
    const StoreLockWait once{std::chrono::milliseconds::zero(), {}};
    // Two hundred rounds give the two threads many chances to interleave their replacements of the
    // pipe.
    for (int round = 0; round < 200; ++round) {
        fs::remove(folder / ".lock");
        ASSERT_EQ(::mkfifo((folder / ".lock").c_str(), 0600), 0);
        std::latch start(2);
        std::barrier bothOpened(2);
        // Counts successful openings in this round; exactly one may succeed.
        std::atomic<int> holders = 0;
        const auto open = [&] {
            start.arrive_and_wait();
            std::error_code error;
            auto store = FolderCertificateStore::OpenHeld(folder, error, once);
            if (store)
                ++holders;
            bothOpened.arrive_and_wait();  // neither lets go before both have tried
        };
        std::thread first(open);
        std::thread second(open);
        first.join();
        second.join();
        ASSERT_EQ(holders, 1) << "round " << round;
    }
}

// An addition that would write what the store holds already leaves the files alone; one that
// changes the binding or a property writes them.
TEST_F(CertificateStoreTest, IdenticalAdditionWritesNothing)
{
    auto store = OpenStore();
    // The entry's path without its extension; unchanged inode numbers are how the test tells that
    // neither file was written again.
    const fs::path base = m_folder.path() / "user" / "My" / Entry(m_pki->endEntity.get()).thumbprint;
    const auto files = [&] {
        return std::make_pair(Inode(base.string() + ".der"), Inode(base.string() + ".properties"));
    };
    ASSERT_FALSE(store->Add(Entry(m_pki->endEntity.get(), Binding("C"), {{"FriendlyName", "a"}}),
                            AddDisposition::ReplaceExistingInheritProperties));
    const auto written = files();
    ASSERT_NE(written.first, 0u);
    // The three additions store nothing new: the same binding and property, the same binding with
    // the property inherited, and nothing with both inherited.
    for (const StoreCertificate& same : {Entry(m_pki->endEntity.get(), Binding("C"), {{"FriendlyName", "a"}}),
                                         Entry(m_pki->endEntity.get(), Binding("C")),  // inherits the property
                                         Entry(m_pki->endEntity.get())}) {             // and the binding
        ASSERT_FALSE(store->Add(same, AddDisposition::ReplaceExistingInheritProperties));
        EXPECT_EQ(files(), written);
    }
    ASSERT_FALSE(
        store->Add(Entry(m_pki->endEntity.get(), Binding("D")), AddDisposition::ReplaceExistingInheritProperties));
    // A changed binding rewrites the properties file, so its inode changes.
    EXPECT_NE(files().second, written.second);
    ASSERT_FALSE(store->Add(Entry(m_pki->endEntity.get(), Binding("D"), {{"FriendlyName", "b"}}),
                            AddDisposition::ReplaceExistingInheritProperties));
    // A fresh store reads from disk, so the last binding and FriendlyName must have been written.
    const auto entries = OpenStore()->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].keyProvInfo, Binding("D"));
    EXPECT_EQ(entries[0].properties.at("FriendlyName"), "b");
}

// Certificates already read are not parsed again while their files stay; a file that another
// writer replaced is read again.
TEST_F(CertificateStoreTest, CertificateFileReplacedAfterAReadingIsReadAgain)
{
    auto store = OpenStore();
    ASSERT_FALSE(store->Add(Entry(m_pki->root.get()), AddDisposition::ReplaceExistingInheritProperties));
    ASSERT_EQ(Thumbprints(*store).size(), 1u);
    const fs::path folder = m_folder.path() / "user" / "My";
    const auto other = Entry(m_pki->intermediate.get()).der;
    std::ofstream(folder / ".replacement", std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    // Renaming over root's ".der" puts the intermediate's DER under root's thumbprint; the store
    // reads the file again, finds it no longer matches its name, and lists nothing.
    fs::rename(folder / ".replacement", folder / (Entry(m_pki->root.get()).thumbprint + ".der"));
    EXPECT_TRUE(Thumbprints(*store).empty());
    EXPECT_FALSE(store->Find(Entry(m_pki->root.get()).thumbprint));
}

TEST_F(CertificateStoreTest, MatchingFindsEveryCertificateOfTheIssuerAndSerial)
{
    auto store = OpenStore();
    for (const X509* certificate : {m_pki->root.get(), m_pki->twinA.get(), m_pki->endEntity.get()})
        ASSERT_FALSE(store->Add(Entry(certificate, Binding("X")), AddDisposition::ReplaceExistingInheritProperties));
    // twinB is not stored, but it shares issuer and serial with twinA, so Matching returns twinA
    // with its binding; the intermediate matches nothing.
    const auto matches = store->Matching(Entry(m_pki->twinB.get()));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].thumbprint, Entry(m_pki->twinA.get()).thumbprint);
    EXPECT_EQ(matches[0].keyProvInfo, Binding("X"));
    EXPECT_TRUE(store->Matching(Entry(m_pki->intermediate.get())).empty());
}

// Held stores are opened once, keep their lock until their owner ends and work from what they
// read; what they did is on disk for everyone afterwards.
TEST_F(CertificateStoreTest, HeldStoreKeepsOthersOutAndSeesItsOwnChanges)
{
    std::optional<FolderCertificateStores> held;
    // UntilEnd keeps each store's lock until the FolderCertificateStores is destroyed; the
    // optional lets the test destroy it while the test still runs.
    held.emplace(m_folder.path() / "user", m_folder.path() / "machine", StoreHolding::UntilEnd);
    std::error_code error;
    {
        auto store = held->Open(StoreLocation::CurrentUser, "My", error);
        ASSERT_TRUE(store) << error.message();
        ASSERT_FALSE(store->Add(Entry(m_pki->twinA.get(), Binding("A"), {{"FriendlyName", "twin"}}),
                                AddDisposition::ReplaceExistingInheritProperties));
        ASSERT_FALSE(store->Add(Entry(m_pki->root.get()), AddDisposition::ReplaceExistingInheritProperties));
    }
    const int fd = ::open((m_folder.path() / "user" / "My" / ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A non-blocking shared lock fails with EWOULDBLOCK, proving the lock outlived the store
    // object closed above.
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    {
        auto store = held->Open(StoreLocation::CurrentUser, "My", error);
        ASSERT_TRUE(store);
        // twinB replaces twinA and inherits its FriendlyName, even though twinA was added through
        // the earlier store object.
        ASSERT_FALSE(
            store->Add(Entry(m_pki->twinB.get(), Binding("B")), AddDisposition::ReplaceExistingInheritProperties));
        std::vector<std::string> both{Entry(m_pki->root.get()).thumbprint, Entry(m_pki->twinB.get()).thumbprint};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(Thumbprints(*store), both);
        ASSERT_EQ(store->Matching(Entry(m_pki->twinA.get())).size(), 1u);
        EXPECT_FALSE(store->Delete(Entry(m_pki->root.get())));
        EXPECT_EQ(Thumbprints(*store), std::vector<std::string>{Entry(m_pki->twinB.get()).thumbprint});
        const auto twin = store->Find(Entry(m_pki->twinB.get()).thumbprint);
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->keyProvInfo, Binding("B"));
        EXPECT_EQ(twin->properties.at("FriendlyName"), "twin");
    }
    held.reset();
    // Destroying the owner released the lock, and a fresh store sees on disk what the held store
    // did.
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ::close(fd);
    const auto entries = OpenStore()->Enumerate();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].thumbprint, Entry(m_pki->twinB.get()).thumbprint);
    EXPECT_EQ(entries[0].keyProvInfo, Binding("B"));
    EXPECT_EQ(entries[0].properties.at("FriendlyName"), "twin");
}

// Two objects that hold stores, each opening "My" and "CA" in the other order while the other
// holds the second, both get through: the locks are taken in one order, so the one that opens
// "CA" after "My" gives "My" up until it has "CA". What the other wrote meanwhile is read afresh.
TEST_F(CertificateStoreTest, HeldStoresAreTakenInOneOrder)
{
    struct Holder {
        std::optional<FolderCertificateStores> stores;
        std::atomic<bool> ended = false;
        std::thread thread;
    };
    Holder myFirst, caFirst;
    for (Holder* holder : {&myFirst, &caFirst})
        holder->stores.emplace(m_folder.path() / "user", m_folder.path() / "machine", StoreHolding::UntilEnd);
    std::error_code error;
    // Before the threads start, myFirst holds "My" and caFirst holds "CA".
    auto heldMy = myFirst.stores->Open(StoreLocation::CurrentUser, "My", error);
    auto heldCa = caFirst.stores->Open(StoreLocation::CurrentUser, "CA", error);
    ASSERT_TRUE(heldMy && heldCa);
    ASSERT_TRUE(heldMy->Enumerate().empty());  // read while held

    std::vector<std::string> seenInMy;
    myFirst.thread = std::thread([&] {
        std::error_code openError;
        // myFirst now wants "CA", which caFirst holds; per the comment above the test, it gives
        // "My" up until it gets "CA", which lets caFirst's opening of "My" succeed.
        auto ca = myFirst.stores->Open(StoreLocation::CurrentUser, "CA", openError);
        ca->Add(Entry(m_pki->intermediate.get()), AddDisposition::AddNewerInheritProperties);
        // Read after "My" is taken again, so it shows the end entity that caFirst added meanwhile.
        seenInMy = Thumbprints(*heldMy);
        heldMy.reset();
        ca.reset();
        myFirst.stores.reset();
        myFirst.ended = true;
    });
    // The first one waits for "CA"; now the second one wants "My".
    caFirst.thread = std::thread([&] {
        std::error_code openError;
        auto my = caFirst.stores->Open(StoreLocation::CurrentUser, "My", openError);
        my->Add(Entry(m_pki->endEntity.get(), Binding("E")), AddDisposition::ReplaceExistingInheritProperties);
        heldCa->Add(Entry(m_pki->root.get()), AddDisposition::AddNewerInheritProperties);
        my.reset();
        heldCa.reset();
        caFirst.stores.reset();
        caFirst.ended = true;
    });
    // Each thread is joined once its ended flag is set; the string names the thread in failure
    // messages.
    kestrum::test::JoinWhenEnded(
        caFirst.thread, [&] { return caFirst.ended.load(); }, "the second holder");
    kestrum::test::JoinWhenEnded(
        myFirst.thread, [&] { return myFirst.ended.load(); }, "the first holder");

    EXPECT_EQ(seenInMy, std::vector<std::string>{Entry(m_pki->endEntity.get()).thumbprint});
    std::vector<std::string> authorities{Entry(m_pki->intermediate.get()).thumbprint,
                                         Entry(m_pki->root.get()).thumbprint};
    std::sort(authorities.begin(), authorities.end());
    // Both authorities end up in "CA": the intermediate from myFirst and the root from caFirst.
    EXPECT_EQ(Thumbprints(*OpenStore("CA")), authorities);
}

}  // namespace
