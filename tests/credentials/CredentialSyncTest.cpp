/*
 * Tests for CredentialSyncThread, run against a scripted local service and recording seams. Each
 * test saves settings, scripts or holds the service's list and details replies, runs a sync for
 * the main window or the certificate page, and then checks the outcome. It checks the settings
 * saved to disk, the certificates in the user and machine stores, the log, the message boxes and
 * notices, and the calls the run made on its owner. Held replies, released through HeldReplyGuard,
 * let a test act while a call waits: cancel the run, replace the settings file, or start a second
 * run. The fixture helpers install stored entries' certificates as a sync would, and read back
 * thumbprints and store files.
 */
#include "FlowTestSupport.h"

#include "core/SettingsFile.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/CertificateText.h"
#include "credentials/CertificateViewContent.h"
#include "credentials/CredentialSync.h"
#include "credentials/KeyContainerName.h"
#include "credentials/LocalDateText.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/StartupCleanup.h"
#include "credentials/SystemCertificateStores.h"
#include "platform/X509Certificate.h"
#include "tests/support/localservice/HeldReplyGuard.h"
#include "tests/support/opener/RecordingUrlOpener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

using ::testing::ElementsAre;

namespace {

// Fixture adding credential helpers to FlowTest; every helper reads or changes the installation
// the flow tests share (settings file, stores, scripted service).
class CredentialSyncTest : public FlowTest {
protected:
    // A stored entry of a credential with one of the test PKI's certificates, installed in the
    // current user's "My" store as a synchronisation would have left it.
    CertStorageEntry StoredEntry(const std::u16string& credentialID, std::int32_t version, const X509* certificate)
    {
        CertStorageEntry entry;
        entry.agreementUUID = credentialID;
        entry.version = version;
        entry.derEncode = Utf8ToWide(TestCertificateText(certificate));
        std::u16string container;
        // The installer fills the container name through its out-parameter; a failed install is
        // only a non-fatal expectation, so the entry is still returned with whatever container
        // holds.
        EXPECT_TRUE(InstallCredentialCertificate(TestCertificateText(certificate).c_str(), container));
        entry.container = container;
        return entry;
    }

    RecordingSyncOwner OwnerWith(ConfigData settings)
    {
        // The run reads its settings from the file, so they are saved before the owner is made;
        // the owner's copy is then spoiled on purpose, so a test comparing Saved() with
        // owner.settings only passes if the run handed back what it reloaded.
        EXPECT_TRUE(settings.Save());
        RecordingSyncOwner owner;
        owner.settings = settings;
        owner.settings.restAPI.owner_fullname = u"stale copy";  // the worker must reload
        return owner;
    }

    std::string ThumbprintOf(const std::u16string& text)
    {
        // A text that does not decode records a failure and yields an empty thumbprint, so
        // comparisons then fail instead of dereferencing a null certificate.
        DecodedCertificate decoded = DecodeCertificateText(WideToUtf8(text));
        EXPECT_TRUE(decoded.certificate);
        return decoded.certificate ? Thumbprint(decoded.certificate.get()) : std::string();
    }

    // The stored certificates, in order.
    static std::vector<std::u16string> Texts(const ConfigData& settings)
    {
        // Keeps the certificate texts in stored order, so two lists compare equal only with the
        // same texts in the same order.
        std::vector<std::u16string> texts;
        for (const auto& entry : settings.certStorage)
            texts.push_back(entry.derEncode);
        return texts;
    }

    // The thumbprints of the certificates in the current user's "My" store, as a set, so order and
    // duplicates do not count.
    std::set<std::string> UserMy() { return InStore(StoreLocation::CurrentUser, "My"); }

    // Every certificate and property file of the installation's stores, with its inode: a file
    // written again (a new file renamed over it) shows as another inode.
    std::map<std::string, ino_t> StoreFiles() const
    {
        std::map<std::string, ino_t> files;
        // Both the user's and the machine's store folders are walked; files other than .der and
        // .properties are ignored.
        for (const auto& root : {UserStoreRoot(), m_installation.MachineStoreFolder()}) {
            // The error_code overload leaves a root that cannot be opened as an empty walk instead
            // of throwing.
            std::error_code error;
            for (const auto& item : std::filesystem::recursive_directory_iterator(root, error)) {
                const auto extension = item.path().extension();
                if (extension == ".der" || extension == ".properties") {
                    struct stat st {};
                    ::stat(item.path().c_str(), &st);
                    files[item.path().string()] = st.st_ino;
                }
            }
        }
        return files;
    }

    static std::size_t Count(const std::string& text, const std::string& needle)
    {
        std::size_t count = 0;
        // Each search restarts one character after the last match, so overlapping matches count:
        // Count("aaa", "aa") finds positions 0 and 1 and returns 2.
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }
    // The service keeps every request it received until ClearRequests, so this counts all details
    // calls since then.
    std::size_t InfoRequests() { return Service().RequestsTo("credentials/info").size(); }
};

TEST_F(CredentialSyncTest, FirstRunStoresOneEntryPerCredentialAndInstallsTheChains)
{
    RecordingSyncOwner owner = OwnerWith(SignedIn());

    // Zero is the thread's result for a completed run; the failing list calls below return 1.
    EXPECT_EQ(CredentialSyncThread(owner, SyncOwnerKind::MainWindow), 0u);

    // The owner first gets the new settings and then is asked to fill its list, and nothing else.
    EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
    EXPECT_TRUE(m_seams.Boxes().empty());
    // The "please wait" notice is the first event and its removal the last, with no message box in
    // between.
    EXPECT_EQ(m_seams.Events().front(), "notice+Working, please wait...");
    EXPECT_EQ(m_seams.Events().back(), "notice-");
    const ConfigData saved = Saved();
    // owner.settings had a stale owner name, so equality with the file proves the run reloaded,
    // updated, saved and handed back the same settings.
    EXPECT_EQ(saved, owner.settings);
    EXPECT_EQ(saved.restAPI.owner_fullname, u"Nguyễn Văn An");
    // One entry per listed credential, in the order the list gives them.
    ASSERT_EQ(saved.certStorage.size(), 2u);

    const CertStorageEntry& company = saved.certStorage[1];
    EXPECT_EQ(saved.certStorage[0].agreementUUID, u"cred-an-signing-01");
    EXPECT_EQ(company.agreementUUID, u"cred-an-company-02");
    EXPECT_EQ(company.authMode, u"EXPLICIT");
    EXPECT_EQ(company.MaxAllow, 5);
    EXPECT_EQ(company.NumSig, 5);
    EXPECT_EQ(company.SCAL, 2);
    EXPECT_EQ(company.remainingSigningCounter, 1200);
    EXPECT_EQ(company.certProfile, u"STAFF.2Y");
    EXPECT_EQ(company.certProfileDesc, u"Staff signing certificate, two years");
    EXPECT_EQ(company.authorizationEmail, u"an.nguyen@example.com");
    EXPECT_EQ(company.authorizationPhone, u"");
    EXPECT_EQ(company.version, 2);
    EXPECT_TRUE(company.cacheEnable);
    EXPECT_TRUE(company.SAD.empty());
    // The expiry date is stored as a month name, a two-digit day and a four-digit year, e.g.
    // "December 31, 2030".
    EXPECT_TRUE(std::regex_match(WideToUtf8(company.validTo), std::regex("[A-Z][a-z]+ [0-9]{2}, [0-9]{4}")))
        << WideToUtf8(company.validTo);
    DecodedCertificate decoded = DecodeCertificateText(WideToUtf8(company.derEncode));
    ASSERT_TRUE(decoded.certificate);
    // The stored container name is the one KeyContainerName derives from the stored certificate
    // itself.
    EXPECT_EQ(company.container, KeyContainerName(decoded.certificate.get()));
    EXPECT_NE(company.subjectDN.find(u"Công ty Demo"), std::u16string::npos);

    // Only the two end-entity certificates go into "My"; the chain's authorities go to "ROOT" and
    // "CA", one each.
    EXPECT_EQ(UserMy(),
              (std::set<std::string>{ThumbprintOf(saved.certStorage[0].derEncode), ThumbprintOf(company.derEncode)}));
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "ROOT").size(), 1u);
    EXPECT_EQ(InStore(StoreLocation::CurrentUser, "CA").size(), 1u);

    const auto lists = Service().RequestsTo("credentials/list");
    ASSERT_EQ(lists.size(), 1u);
    // The list call carries the saved access token as a bearer token.
    EXPECT_EQ(lists[0].Header("Authorization"), "Bearer " + WideToUtf8(saved.restAPI.accessToken));
    // One details call per credential new to the settings.
    EXPECT_EQ(InfoRequests(), 2u);
}

TEST_F(CredentialSyncTest, OnlyTheMainWindowLogsTheListReplysContentType)
{
    // Same reply for both owner kinds; only the main window's run must log the content type.
    for (const SyncOwnerKind kind : {SyncOwnerKind::MainWindow, SyncOwnerKind::CertPage}) {
        SCOPED_TRACE(kind == SyncOwnerKind::MainWindow ? "main window" : "page");
        RecordingSyncOwner owner = OwnerWith(SignedIn());
        // The scripted reply carries an explicit content type for the log line to show.
        Script("credentials/list", 200, R"({"error":0,"certs":[]})", "application/json; charset=utf-8");
        const std::string logBefore = Log();

        CredentialSyncThread(owner, kind);

        // Only what this run logged is checked, since the log keeps growing across iterations.
        const std::string logged = Log().substr(logBefore.size());
        // The line follows the status line, as the status continuation writes both.
        const std::regex header("RESTful return \\{list\\}: 200\r\n[0-9/: ]{15}"
                                "response header: application/json; charset=utf-8\r\n");
        // The pattern requires the header line right after the status line, behind a 15-character
        // time stamp, so a header written elsewhere in the log does not match.
        EXPECT_EQ(std::regex_search(logged, header), kind == SyncOwnerKind::MainWindow) << logged;
        // The page's run must not write the header line anywhere, not just not after the status
        // line.
        EXPECT_EQ(logged.find("response header") != std::string::npos, kind == SyncOwnerKind::MainWindow);
    }
}

// The list and the details queries of a run go through one client: its configuration is made
// (and its proxy decision logged) once.
TEST_F(CredentialSyncTest, RunMakesOneClientForAllItsCalls)
{
    RecordingSyncOwner owner = OwnerWith(SignedIn());
    // Lines from earlier in the log are counted first and subtracted, so only this run's proxy
    // decisions count.
    const std::size_t before = Count(Log(), "Do not connect through proxy");
    EXPECT_EQ(CredentialSyncThread(owner, SyncOwnerKind::MainWindow), 0u);
    EXPECT_EQ(InfoRequests(), 2u);
    // Three calls (one list, two details) but a single proxy decision line: one client
    // configuration.
    EXPECT_EQ(Count(Log(), "Do not connect through proxy") - before, 1u);
}

// A second run that finds nothing changed installs the stored certificates again (the main
// window does) without writing a single store file.
TEST_F(CredentialSyncTest, RunWithNothingChangedWritesNoStoreFile)
{
    RecordingSyncOwner owner = OwnerWith(SignedIn());
    // The first run installs both credentials and fixes the store files the second run must leave
    // alone.
    CredentialSyncThread(owner, SyncOwnerKind::MainWindow);
    const auto written = StoreFiles();
    ASSERT_EQ(UserMy().size(), 2u);
    ASSERT_EQ(written.size(), 2u * (2 + 2) + 2u * 2);  // user "My" and machine "My", "ROOT", "CA"

    // Requests of the first run are dropped, so the count below belongs to the second run only.
    Service().ClearRequests();
    // Starting from the first run's saved settings makes every stored version match the list.
    RecordingSyncOwner again = OwnerWith(Saved());
    CredentialSyncThread(again, SyncOwnerKind::MainWindow);
    EXPECT_EQ(InfoRequests(), 0u);
    EXPECT_EQ(Saved().certStorage, owner.settings.certStorage);
    // Equal maps mean the same files with the same inodes: no file was added, removed or rewritten
    // by a rename.
    EXPECT_EQ(StoreFiles(), written);
}

// A run holds no store while a message waits for the user (nor while it waits for the service):
// the user's "My" store is free at the box, and the certificate viewer, which opens the stores on
// the thread the box needs, gets its content while the box is up. The message is the second
// credential's error after the first one's certificate went in, or the provider probe's at the
// process's first installation (the main window installs the current credentials again).
TEST_F(CredentialSyncTest, RunHoldsNoStoreWhileItsMessageWaits)
{
    // One way for the run to show a message while it may hold a store.
    struct Case {
        const char* name;
        bool providerRefused;
        std::size_t added;  // certificates the run adds to the user's "My" store
    };
    for (const Case c : {Case{"a service error", false, 1}, Case{"the provider probe's message", true, 0}}) {
        SCOPED_TRACE(c.name);
        ConfigData settings = SignedIn();
        std::optional<RecordingUrlOpener> opener;
        // Both credentials are stored ahead, so nothing is added and the box comes from the
        // provider probe.
        if (c.providerRefused) {
            settings.certStorage = {StoredEntry(u"cred-an-signing-01", 1, m_pki->endEntity.get()),
                                    StoredEntry(u"cred-an-company-02", 2, m_pki->twinA.get())};
            // The system refuses the provider's signature: the first installation asks for an update.
            const auto notALibrary = m_installation.Root() / "provider.so";
            std::ofstream(notALibrary) << "this is no shared library\n";
            // The machine setting points at a file that is no shared library, so the probe is
            // refused.
            m_installation.SetMachineValue("ProviderLibrary", notALibrary.string());
            // Records the update page the refused probe opens, instead of opening it.
            opener.emplace(m_installation.Root());
            // Makes the probe run again in this run, as at a process's first installation.
            ResetProviderProbeForTesting();
        } else {
            // As after the process's first installation.
            g_cspProbeDone = true;
            kestrum::test::ScriptedReply real;
            real.operation = "credentials/info";
            real.status = std::nullopt;
            // The first details call takes this queued reply and the second gets the scripted
            // error, so the box comes after one certificate went in (added is 1).
            Service().QueueReply(real);
            Script("credentials/info", 200, R"({"error":1010,"errorDescription":"Unknown credential"})");
        }
        RecordingSyncOwner owner = OwnerWith(settings);
        const std::size_t before = UserMy().size();
        // The store's lock file, opened on a descriptor of the test's own to probe the run's lock
        // from the box.
        const int fd = ::open((UserStoreRoot() / "My" / ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<bool> heldAtBox;
        std::optional<std::string> viewerProvider;
        m_seams.WhileShown([&](const MessageBoxRequest&) {
            // A non-blocking shared lock fails only while another descriptor holds an exclusive
            // lock, so failure means the run held "My" at the box.
            const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
            if (!held)
                ::flock(fd, LOCK_UN);
            heldAtBox.push_back(held);
            // The viewer of a certificate in the store, as the window's thread makes it.
            std::atomic<bool> done = false;
            // The viewer opens the stores on another thread while the box callback blocks this
            // one, as it would in the window.
            std::thread viewer([&] {
                FolderCertificateStores stores = SystemCertificateStores();
                std::error_code openError;
                const auto there = stores.Open(StoreLocation::CurrentUser, "My", openError)->Enumerate();
                if (!there.empty())
                    for (const auto& field :
                         MakeCertificateViewContent(ParseCertificateDer(there[0].der).get(), stores).fields)
                        if (field.name == "Key provider")
                            viewerProvider = field.value;
                done = true;
            });
            // A viewer still waiting for the store when the limit has passed waits for this very
            // box: the test program ends there.
            kestrum::test::JoinWhenEnded(
                viewer, [&] { return done.load(); }, "the viewer's store opening");
        });

        CredentialSyncThread(owner, SyncOwnerKind::MainWindow);

        // The callback captures this iteration's locals by reference, so it is removed before they
        // go out of scope.
        m_seams.WhileShown({});
        // Exactly one box was shown, and "My" was free while it was up.
        EXPECT_EQ(heldAtBox, std::vector<bool>{false});
        EXPECT_EQ(viewerProvider, std::string(kRemoteKeyProviderName));
        EXPECT_EQ(UserMy().size(), before + c.added);
        EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
        // The run has let go of the store once it ended.
        EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
        ::close(fd);
        // Events and boxes are reset, so the second case's checks start from none.
        m_seams.Clear();
        if (opener)
            opener->WaitForOpened();
    }
}

// Two runs that overlap (the main window's first one and the page's Refresh) and get their chains
// in opposite orders both end: the main window's run has stored its first credential (its "My"
// stores) and waits for the second one's details when the page's run gets a chain from the root
// down, which takes "ROOT" and "CA" before "My"; then the main window's run gets a chain that needs
// "CA" again. Both end with every credential.
TEST_F(CredentialSyncTest, OverlappingRunsWithChainsInOtherOrdersBothEnd)
{
    SignedIn();
    const std::string endEntity = TestCertificateText(m_pki->endEntity.get());
    const std::string other = TestCertificateText(m_pki->noBasicConstraints.get());
    const std::string intermediate = TestCertificateText(m_pki->intermediate.get());
    const std::string root = TestCertificateText(m_pki->root.get());
    // Builds a details reply whose chain lists the given texts in order: chain({a, b}) gives
    // "certificates":["a","b"], always with the same expiry.
    const auto chain = [](const std::vector<std::string>& texts) {
        std::string list;
        for (const auto& text : texts)
            list += (list.empty() ? "\"" : ",\"") + text + "\"";
        return R"({"error":0,"cert":{"certificates":[)" + list + R"(],"validTo":"20301231120000"}})";
    };
    // The thread captures the Run by reference, so each Run must outlive its thread; both are
    // joined below.
    struct Run {
        RecordingSyncOwner owner;
        std::atomic<bool> ended = false;
        std::thread thread;
    };
    const auto start = [&](Run& run, SyncOwnerKind kind) {
        // Each run starts from the settings saved so far.
        run.owner = OwnerWith(Saved());
        run.thread = std::thread([&run, kind] {
            CredentialSyncThread(run.owner, kind);
            run.ended = true;
        });
    };
    Run mainWindow, page;
    // With the probe counted as done, the runs hold their stores while installing, which is what
    // can make them wait for each other.
    g_cspProbeDone = true;  // as after the process's first installation: the runs hold their stores

    // The main window's first details call gets the end entity alone, with no chain.
    Script("credentials/info", 200, chain({endEntity}));
    kestrum::test::ScriptedReply held;
    held.operation = "credentials/info";
    held.status = 200;
    held.body = chain({other, intermediate, root});
    // The second details call, its chain from the end entity up, is held until released.
    held.hold = true;
    Service().QueueReply(held);
    // Releases any held reply when it goes, so a failed assertion does not leave the main window's
    // run waiting.
    const kestrum::test::HeldReplyGuard guard(Service());
    start(mainWindow, SyncOwnerKind::MainWindow);
    // Once both details calls arrived, the first credential is stored and the run waits on the
    // held one.
    ASSERT_TRUE(Service().WaitForRequestsTo("credentials/info", 2));

    // The page's two details calls get these in order: first a chain from the root down, then one
    // from the end entity up.
    Script("credentials/info", 200, chain({root, intermediate, endEntity}));
    Script("credentials/info", 200, chain({other, intermediate, root}));
    start(page, SyncOwnerKind::CertPage);
    // The page's run must end while the main window's run still waits.
    kestrum::test::JoinWhenEnded(
        page.thread, [&] { return page.ended.load(); }, "the page's run");
    EXPECT_FALSE(guard.Released()) << "the page's run waited for the main window's call";
    // Only now does the main window's run get its second chain.
    Service().ReleaseHeldReplies();
    kestrum::test::JoinWhenEnded(
        mainWindow.thread, [&] { return mainWindow.ended.load(); }, "the main window's run");

    for (const Run* run : {&mainWindow, &page}) {
        EXPECT_THAT(run->owner.calls, ElementsAre("StoreSettings", "FillCertList"));
        ASSERT_EQ(run->owner.settings.certStorage.size(), 2u);
        EXPECT_EQ(run->owner.settings.certStorage[0].agreementUUID, u"cred-an-signing-01");
        EXPECT_EQ(run->owner.settings.certStorage[1].agreementUUID, u"cred-an-company-02");
    }
    // The file holds what the main window's run saved last.
    EXPECT_EQ(Saved().certStorage, mainWindow.owner.settings.certStorage);
    EXPECT_TRUE(m_seams.Boxes().empty());
    EXPECT_EQ(UserMy(),
              (std::set<std::string>{Thumbprint(m_pki->endEntity.get()), Thumbprint(m_pki->noBasicConstraints.get())}));
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "CA").count(Thumbprint(m_pki->intermediate.get())));
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "ROOT").count(Thumbprint(m_pki->root.get())));
}

// The run changed the stores but its settings cannot be written (a folder stands where the
// settings file goes once the run has read it): the user is told, after the notice has gone.
TEST_F(CredentialSyncTest, SettingsThatCannotBeSavedAreTold)
{
    RecordingSyncOwner owner = OwnerWith(SignedIn());
    // The list reply is held, so the settings file can be replaced after the run has read it.
    kestrum::test::ScriptedReply held;
    held.operation = "credentials/list";
    held.status = std::nullopt;
    held.hold = true;
    Service().QueueReply(held);
    // Releases the held list reply if the test leaves early, so the run can end and the thread be
    // joined.
    const kestrum::test::HeldReplyGuard guard(Service());
    std::thread run([&] { CredentialSyncThread(owner, SyncOwnerKind::MainWindow); });
    // Waiting for the list request proves the run has already read its settings.
    const bool asked = Service().WaitForRequestsTo("credentials/list");
    std::filesystem::remove(SettingsFilePath());
    // A folder with an entry stands where the file goes, so the save cannot write or replace it.
    std::filesystem::create_directories(SettingsFilePath() / "occupied");
    Service().ReleaseHeldReplies();
    // The thread is joined and the folder removed before any assertion, so a failed assertion
    // neither leaves the thread running nor the folder in place.
    run.join();
    std::filesystem::remove_all(SettingsFilePath());

    ASSERT_TRUE(asked);
    EXPECT_EQ(UserMy().size(), 2u);
    EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
    EXPECT_EQ(owner.settings.certStorage.size(), 2u);
    const auto events = m_seams.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "notice-");
    // The save failure is the last event, after the notice is gone.
    EXPECT_EQ(events.back(), "box:The settings could not be saved. Please try again.");
}

// A certificate text of a details reply that is not UTF-8 makes the reply no reply: the user is
// told, the credential keeps its entry and its certificate, the other credentials are brought up
// to date and saved, and the next start's clean-up keeps the certificate the settings still name.
TEST_F(CredentialSyncTest, CertificateTextThatIsNotUtf8CountsAsNoReply)
{
    // A lone continuation byte, a byte that is never valid in UTF-8, and a lead byte without its
    // continuation.
    for (const char* bad : {"\x80", "\xFE", "\xC3"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        ConfigData settings = SignedIn();
        // Outdated (the service lists version 1): its details are fetched.
        settings.certStorage = {StoredEntry(u"cred-an-signing-01", 0, m_pki->endEntity.get())};
        RecordingSyncOwner owner = OwnerWith(settings);
        const std::string text = TestCertificateText(m_pki->noBasicConstraints.get());
        Script("credentials/info", 200,
               R"({"error":0,"cert":{"certificates":[")" + text.substr(0, 40) + bad + text.substr(40) + R"("]}})");
        const auto boxesBefore = m_seams.Boxes().size();

        EXPECT_EQ(CredentialSyncThread(owner, SyncOwnerKind::MainWindow), 0u);

        const auto boxes = m_seams.Boxes();
        // Exactly one new box, the same as for a call that got no reply.
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(PlainText(boxes.back()),
                  u"The service could not be reached. Please check the connection and try again.");
        EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
        const ConfigData saved = Saved();
        // The kept old entry and the second credential's new one.
        ASSERT_EQ(saved.certStorage.size(), 2u);
        EXPECT_EQ(saved.certStorage[0].derEncode, settings.certStorage[0].derEncode);
        // The version stays 0, so the next run fetches the details again.
        EXPECT_EQ(saved.certStorage[0].version, 0);
        EXPECT_EQ(saved.certStorage[1].agreementUUID, u"cred-an-company-02");
        EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
        EXPECT_FALSE(UserMy().count(Thumbprint(m_pki->noBasicConstraints.get())));

        // The clean-up keeps both certificates, since the saved settings name both.
        RemoveStaleCspCertificatesAtStartup();
        EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
        EXPECT_TRUE(UserMy().count(ThumbprintOf(saved.certStorage[1].derEncode)));
    }
}

TEST_F(CredentialSyncTest, UnlistedEntriesGoWithTheirCertificatesEvenWhenAdjacent)
{
    for (const SyncOwnerKind kind : {SyncOwnerKind::MainWindow, SyncOwnerKind::CertPage}) {
        SCOPED_TRACE(kind == SyncOwnerKind::MainWindow ? "main window" : "page");
        ConfigData settings = SignedIn();
        // Two adjacent stored entries whose credentials the list does not name.
        settings.certStorage = {StoredEntry(u"gone-1", 1, m_pki->noBasicConstraints.get()),
                                StoredEntry(u"gone-2", 1, m_pki->twinA.get())};
        RecordingSyncOwner owner = OwnerWith(settings);
        const std::string logBefore = Log();

        CredentialSyncThread(owner, kind);

        const ConfigData saved = Saved();
        ASSERT_EQ(saved.certStorage.size(), 2u);
        for (const auto& entry : saved.certStorage)
            EXPECT_EQ(entry.agreementUUID.rfind(u"cred-an-", 0), 0u);
        EXPECT_FALSE(UserMy().count(Thumbprint(m_pki->noBasicConstraints.get())));
        EXPECT_FALSE(UserMy().count(Thumbprint(m_pki->twinA.get())));
        const std::string logged = Log().substr(logBefore.size());
        // Only the main window's run logs the index line.
        EXPECT_EQ(logged.find("index: -1") != std::string::npos, kind == SyncOwnerKind::MainWindow);
    }
}

TEST_F(CredentialSyncTest, CurrentCredentialIsNotFetchedAndOnlyTheMainWindowInstallsItAgain)
{
    for (const SyncOwnerKind kind : {SyncOwnerKind::CertPage, SyncOwnerKind::MainWindow}) {
        SCOPED_TRACE(kind == SyncOwnerKind::MainWindow ? "main window" : "page");
        ConfigData settings = SignedIn();
        // Stored version above the listed one (1) still counts as current.
        settings.certStorage = {StoredEntry(u"cred-an-signing-01", 7, m_pki->endEntity.get())};
        std::error_code error;
        Stores()
            .Open(StoreLocation::CurrentUser, "My", error)
            ->Delete(*StoreCertificate::FromDer(CertificateDer(m_pki->endEntity.get())));
        RecordingSyncOwner owner = OwnerWith(settings);
        // Drops earlier requests, so only this run's details calls count.
        Service().ClearRequests();

        CredentialSyncThread(owner, kind);

        const ConfigData saved = Saved();
        ASSERT_EQ(saved.certStorage.size(), 2u);
        // Certificate and version stay as stored; only the list's counters are refreshed.
        EXPECT_EQ(saved.certStorage[0].derEncode, settings.certStorage[0].derEncode);
        EXPECT_EQ(saved.certStorage[0].version, 7);
        EXPECT_EQ(saved.certStorage[0].remainingSigningCounter, 500);  // the list's count
        EXPECT_EQ(InfoRequests(), 1u);                                 // only the new credential
        // Only the main window's run puts the current credential's certificate back.
        EXPECT_EQ(UserMy().count(Thumbprint(m_pki->endEntity.get())), kind == SyncOwnerKind::MainWindow ? 1u : 0u);
    }
}

TEST_F(CredentialSyncTest, OutdatedCredentialIsReplacedOnlyOnceItsNewDetailsArrived)
{
    ConfigData settings = SignedIn();
    // Two entries of one outdated credential, then the second credential's entry, already current
    // at version 2.
    settings.certStorage = {StoredEntry(u"cred-an-signing-01", 0, m_pki->endEntity.get()),
                            StoredEntry(u"cred-an-signing-01", 0, m_pki->noBasicConstraints.get()),
                            StoredEntry(u"cred-an-company-02", 2, m_pki->twinB.get())};
    {
        SCOPED_TRACE("details did not arrive: the old entries and certificates stay");
        RecordingSyncOwner owner = OwnerWith(settings);
        // Every details call fails with 503, so no details arrive.
        Script("credentials/info", 503, "busy");
        CredentialSyncThread(owner, SyncOwnerKind::MainWindow);
        EXPECT_EQ(Texts(Saved()), Texts(settings));
        EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
        EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->noBasicConstraints.get())));
        // One box for the run, even though the outdated credential's call failed.
        ASSERT_EQ(m_seams.Boxes().size(), 1u);
        EXPECT_EQ(PlainText(m_seams.Boxes()[0]),
                  u"The service could not be reached. Please check the connection and try again.");
    }
    {
        SCOPED_TRACE("details without a chain are no details");
        RecordingSyncOwner owner = OwnerWith(settings);
        // A successful reply with a signature count but no certificates.
        Script("credentials/info", 200, R"({"error":0,"multisign":3})");
        CredentialSyncThread(owner, SyncOwnerKind::MainWindow);
        EXPECT_EQ(Texts(Saved()), Texts(settings));
    }
    {
        SCOPED_TRACE("details arrived: every entry of the credential is replaced together");
        RecordingSyncOwner owner = OwnerWith(settings);
        // No script: the service's default details reply is used.
        CredentialSyncThread(owner, SyncOwnerKind::MainWindow);
        const ConfigData saved = Saved();
        ASSERT_EQ(saved.certStorage.size(), 2u);
        // The second credential's kept entry now comes first; the replaced credential's single new
        // entry follows.
        EXPECT_EQ(saved.certStorage[0].derEncode, settings.certStorage[2].derEncode);
        EXPECT_EQ(saved.certStorage[1].agreementUUID, u"cred-an-signing-01");
        EXPECT_EQ(saved.certStorage[1].version, 1);
        // Both old certificates of the replaced credential left "My".
        EXPECT_FALSE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
        EXPECT_FALSE(UserMy().count(Thumbprint(m_pki->noBasicConstraints.get())));
        EXPECT_TRUE(UserMy().count(ThumbprintOf(saved.certStorage[1].derEncode)));
    }
}

TEST_F(CredentialSyncTest, FailedListCallsEndTheOwnerAndOnlyAServiceErrorEmptiesTheStoredList)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::u16string message;
        bool serviceError;
    };
    const std::u16string unreachable = u"The service could not be reached. Please check the connection and try again.";
    // Four malformed or failing replies, and one well-formed reply carrying a service error code.
    const Case cases[] = {
        {"status 500", 500, R"({"error":0,"certs":[]})", unreachable, false},
        {"reply that is not an object", 200, R"("certs")", unreachable, false},
        {"reply without a certs array", 200, R"({"error":0})", unreachable, false},
        {"certs that is not an array", 200, R"({"error":0,"certs":{}})", unreachable, false},
        {"service error", 200, R"({"error":1002,"errorDescription":"Token expired"})", u"Token expired", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigData settings = SignedIn();
        settings.certStorage = {StoredEntry(u"cred-an-signing-01", 1, m_pki->endEntity.get())};
        RecordingSyncOwner owner = OwnerWith(settings);
        const std::string before = SavedJson();
        const auto boxesBefore = m_seams.Boxes().size();
        // The page's run is used, so every case ends its dialog.
        Script("credentials/list", c.status, c.body);

        const unsigned exitCode = CredentialSyncThread(owner, SyncOwnerKind::CertPage);

        const auto boxes = m_seams.Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(PlainText(boxes.back()), c.message);
        // No details call follows a failed list.
        EXPECT_EQ(InfoRequests(), 0u);
        if (c.serviceError) {
            // A service error still completes the run: settings are stored with a login required
            // and no entries.
            EXPECT_EQ(exitCode, 0u);
            EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "EndDialog(2)"));
            const ConfigData saved = Saved();
            EXPECT_TRUE(saved.cache.requireLogin);
            EXPECT_TRUE(saved.certStorage.empty());
        } else {
            // Other failures return 1 and leave the settings file byte for byte as it was.
            EXPECT_EQ(exitCode, 1u);
            EXPECT_THAT(owner.calls, ElementsAre("EndDialog(2)"));
            EXPECT_EQ(SavedJson(), before);
        }
        // The certificates stay for the start-up clean-up.
        EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
        // The notice is gone before the message shows.
        const auto events = m_seams.Events();
        // The notice removal comes right before the last event, the message.
        EXPECT_EQ(events[events.size() - 2], "notice-");
    }
}

TEST_F(CredentialSyncTest, EmptyListRemovesEveryStoredCredential)
{
    ConfigData settings = SignedIn();
    settings.certStorage = {StoredEntry(u"cred-an-signing-01", 1, m_pki->endEntity.get())};
    RecordingSyncOwner owner = OwnerWith(settings);
    Script("credentials/list", 200, R"({"error":0,"certs":[]})");

    // An empty list is a valid reply, unlike the malformed ones above, so every stored entry and
    // its certificate go.
    CredentialSyncThread(owner, SyncOwnerKind::MainWindow);

    EXPECT_TRUE(Saved().certStorage.empty());
    EXPECT_TRUE(UserMy().empty());
    EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
}

TEST_F(CredentialSyncTest, FailedInfoCallLeavesOnlyThatCredentialOut)
{
    // A service error code, and a chain whose element is a number instead of a text.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {200, R"({"error":1010,"errorDescription":"Unknown credential"})"},
             {200, R"({"error":0,"cert":{"certificates":[7]}})"},
         }) {
        SCOPED_TRACE(body);
        RecordingSyncOwner owner = OwnerWith(SignedIn());
        // The scripted reply answers the first credential's details call only; the second gets the
        // default reply.
        Script("credentials/info", status, body);
        CredentialSyncThread(owner, SyncOwnerKind::MainWindow);
        const ConfigData saved = Saved();
        // Only the failed credential is missing; the run still completes.
        ASSERT_EQ(saved.certStorage.size(), 1u);
        EXPECT_EQ(saved.certStorage[0].agreementUUID, u"cred-an-company-02");
        EXPECT_THAT(owner.calls, ElementsAre("StoreSettings", "FillCertList"));
    }
}

// The stored dates are "%B %d, %Y" in the C locale whatever the interface language.
TEST_F(CredentialSyncTest, StoredDatesAreEnglishInEveryInterfaceLanguage)
{
    // The reply's dates are year, month, day, hours, minutes and seconds run together, e.g.
    // "20301231120000".
    const std::string body = R"({"error":0,"cert":{"certificates":[")" + TestCertificateText(m_pki->endEntity.get())
                             + R"("],"validFrom":"20250301080000","validTo":"20301231120000"}})";
    const std::u16string validFrom = u"March 01, 2025", validTo = u"December 31, 2030";
    // Two interface languages; the stored text must be the same in both.
    for (const int langId : {1033, 1066}) {
        SCOPED_TRACE(langId);
        ConfigData settings = SignedIn();
        settings.langId = langId;
        RecordingSyncOwner owner = OwnerWith(settings);
        Script("credentials/info", 200, body);

        CredentialSyncThread(owner, SyncOwnerKind::CertPage);

        const ConfigData saved = Saved();
        ASSERT_FALSE(saved.certStorage.empty());
        EXPECT_EQ(saved.certStorage[0].validFrom, validFrom);
        EXPECT_EQ(saved.certStorage[0].validTo, validTo);
    }
}

TEST_F(CredentialSyncTest, ChainTextsAreCleanedAndAuthoritiesGetNoEntry)
{
    const std::string endEntity = TestCertificateText(m_pki->endEntity.get());
    // A CR LF pair inside the text, as JSON escapes.
    const std::string withBreaks = endEntity.substr(0, 64) + "\\r\\n" + endEntity.substr(64);
    // The chain holds the end entity with the break, an empty text, the intermediate and the root;
    // the validFrom date is too short to read.
    const std::string body = R"({"error":0,"multisign":2,"cert":{"certificates":[")" + withBreaks + R"(","",")"
                             + TestCertificateText(m_pki->intermediate.get()) + R"(",")"
                             + TestCertificateText(m_pki->root.get())
                             + R"("],"validFrom":"2025","validTo":"20301231120000"}})";
    RecordingSyncOwner owner = OwnerWith(SignedIn());
    Script("credentials/info", 200, body);

    CredentialSyncThread(owner, SyncOwnerKind::MainWindow);

    const ConfigData saved = Saved();
    ASSERT_EQ(saved.certStorage.size(), 2u);
    const CertStorageEntry& entry = saved.certStorage[0];
    // Line feeds go, carriage returns stay.
    EXPECT_EQ(WideToUtf8(entry.derEncode), endEntity.substr(0, 64) + "\r" + endEntity.substr(64));
    // The stored MaxAllow comes from the reply's "multisign".
    EXPECT_EQ(entry.MaxAllow, 2);
    // A validFrom that cannot be read is stored as today's local date.
    EXPECT_EQ(entry.validFrom, FormatLocalDateText(std::time(nullptr)));
    EXPECT_EQ(entry.validTo, u"December 31, 2030");
    EXPECT_TRUE(UserMy().count(Thumbprint(m_pki->endEntity.get())));
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "CA").count(Thumbprint(m_pki->intermediate.get())));
    EXPECT_TRUE(InStore(StoreLocation::CurrentUser, "ROOT").count(Thumbprint(m_pki->root.get())));
    // The empty chain element is logged as an invalid text and skipped; the rest of the chain
    // still goes in.
    EXPECT_NE(Log().find("Invalid base64 cert"), std::string::npos);
}

// A run whose owner is going (cancelled while one of its calls waits for the service) ends at
// that call: no message, no settings write, nothing handed to the owner, no further call.
TEST_F(CredentialSyncTest, CancelledRunEndsQuietlyAtItsPendingCall)
{
    for (const std::string operation : {"credentials/list", "credentials/info"}) {
        SCOPED_TRACE(operation);
        RecordingSyncOwner owner = OwnerWith(SignedIn());
        const std::string settingsBefore = SavedJson();
        // The reply to this operation is held, so the run waits at that call.
        kestrum::test::ScriptedReply held;
        held.operation = operation;
        held.status = std::nullopt;
        held.hold = true;
        Service().QueueReply(held);
        const kestrum::test::HeldReplyGuard guard(Service());
        // Token from the cpprestsdk task library, passed to the run as its owner's cancellation.
        pplx::cancellation_token_source cancel;
        // The owner "goes" only once the held call has actually reached the service.
        std::thread ownerGoes([&] {
            if (Service().WaitForRequestsTo(operation))
                cancel.cancel();
        });

        const unsigned exitCode = CredentialSyncThread(owner, SyncOwnerKind::MainWindow, cancel.get_token());
        ownerGoes.join();

        // The run ended without its held reply ever being released.
        EXPECT_FALSE(guard.Released());
        EXPECT_EQ(exitCode, 1u);
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_TRUE(m_seams.Boxes().empty());
        EXPECT_TRUE(SavedJson() == settingsBefore) << "the settings were written";
        // For the details case, the first details call is the last call; the second credential is
        // never asked for.
        EXPECT_EQ(InfoRequests(), operation == "credentials/info" ? 1u : 0u);  // not the second credential
    }
}

}  // namespace
