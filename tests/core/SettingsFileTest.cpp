/*
 * Tests how ConfigData saves to and loads from the user's settings file. The JSON record is
 * enciphered with two-key triple DES under the installation's settings key pair and stored as one
 * line of Base64 that only its owner can read. A load fails without changing the object when the
 * file is missing, damaged, made with other keys, or not a regular file within
 * kMaxSettingsFileBytes, and each failed open is logged. A save replaces the file as a whole
 * through a temporary file, so concurrent readers, and saves killed part way, see either the old
 * record or the new one. A save with channel bytes that are not UTF-8 fails and keeps the old
 * file.
 */
#include "core/SettingsFile.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/Base64.h"
#include "core/ConfigData.h"
#include "core/DecodedSettings.h"
#include "tests/support/crash/KillPoints.h"
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/process/ChildProcesses.h"
#include "tests/support/wait/Eventually.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Truncates the file and writes the text byte for byte, so a test controls the exact content.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A record that differs from a default ConfigData in several fields and holds non-ASCII text, so
// an equality check notices any change made by a failed load.
ConfigData Changed()
{
    ConfigData c;
    c.restAPI.username = u"nguyễn.văn.a";
    c.restAPI.owner_fullname = u"Nguyễn Văn A";
    c.restAPI.accessToken = u"token-1";
    c.langId = 1066;
    c.cache.requireLogin = false;
    CertStorageEntry e;
    e.agreementUUID = u"cred";
    e.subjectDN = u"CN=Đặng Thị Hồng";
    c.certStorage = {e};
    return c;
}

class SettingsFile : public ::testing::Test {
protected:
    TestInstallation installation;
};

TEST_F(SettingsFile, SavedRecordLoadsEqualForEveryPaddingLength)
{
    // Both flags must end true, which shows that the loop covered JSON lengths that are multiples
    // of 8 and lengths that are not.
    bool sawFullPaddingBlock = false;
    bool sawPartialPadding = false;
    for (int extra = 0; extra < 8; ++extra) {
        ConfigData saved = Changed();
        // Each extra character lengthens the JSON by one byte, so eight runs cover every remainder
        // modulo 8 and, with it, every padding length from 1 to 8.
        saved.restAPI.passcode = std::u16string(static_cast<size_t>(extra), u'a');
        const std::string json = saved.ToJson().serialize();
        (json.size() % 8 == 0 ? sawFullPaddingBlock : sawPartialPadding) = true;

        ASSERT_TRUE(saved.Save());
        // The deciphered file holds exactly the serialized JSON, with the padding removed.
        EXPECT_EQ(json, installation.ReadSettingsJson().value());
        ConfigData loaded;
        ASSERT_TRUE(loaded.LoadFromFile());
        EXPECT_EQ(saved, loaded);
    }
    EXPECT_TRUE(sawFullPaddingBlock);
    EXPECT_TRUE(sawPartialPadding);
}

TEST_F(SettingsFile, FileIsOneLineOfBase64OnlyTheUserCanRead)
{
    ASSERT_TRUE(Changed().Save());
    const std::string text = ReadTestFile(installation.SettingsFile());
    ASSERT_FALSE(text.empty());
    // Base64 without line breaks is always a multiple of four characters long.
    EXPECT_EQ(0u, text.size() % 4);
    for (const char c : text)
        ASSERT_TRUE(Base64AlphabetIndex(c) >= 0 || c == '=') << int(c);
    struct stat st {};
    ASSERT_EQ(0, ::stat(installation.SettingsFile().c_str(), &st));
    // Only the owner's read and write bits are set.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // Nothing but the file itself is left in the folder (no temporary files).
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(installation.DataFolder()))
        files += e.is_regular_file();
    EXPECT_EQ(1u, files);
}

TEST_F(SettingsFile, DamagedFilesFailAndChangeNothing)
{
    ASSERT_TRUE(Changed().Save());
    const std::string good = ReadTestFile(installation.SettingsFile());
    const auto keys = installation.SettingsKeys();
    // Enciphers without adding padding, so that the test controls the last bytes.
    const auto sealRaw = [&keys](std::string plain) {
        Des3Context context;
        Des3SetKey2(context, keys.k1.data(), keys.k2.data());
        auto* p = reinterpret_cast<unsigned char*>(plain.data());
        // Only whole 8-byte blocks are enciphered; any tail is left as it is.
        for (size_t k = 0; k + 8 <= plain.size(); k += 8)
            Des3CryptBlock(context, p + k, p + k, 0);
        return Base64Encode(plain);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // Last bytes of 0 and 9 are no valid padding count. In the third case the last byte says 2,
    // but the byte before it is 1, so the padding bytes disagree.
    const Case cases[] = {
        {"empty", ""},
        {"cut inside a block", good.substr(0, good.size() - 4)},
        {"line break inside", good.substr(0, 40) + "\n" + good.substr(40)},
        {"not base64", "@@@@"},
        {"padding 0", sealRaw(std::string("{\"a\":1}") + std::string(1, '\0'))},
        {"padding 9", sealRaw(std::string("{\"a\":1}") + "\t")},
        {"unequal padding bytes", sealRaw(std::string("{\"a\":1") + "\x01\x02")},
        {"not JSON", EncodeSettingsText(keys, "restAPI")},
        {"not UTF-8", EncodeSettingsText(keys, "{\"restAPI\":{\"username\":\"\xC3\x28\"}}")},
        {"other keys",
         EncodeSettingsText(*DesKeyPair::FromText("00000000", "11111111"), "{\"language\":{\"langId\":1033}}")},
    };
    // Each load starts from Changed() and must leave it untouched.
    for (const auto& c : cases) {
        WriteFile(installation.SettingsFile(), c.text);
        ConfigData config = Changed();
        EXPECT_FALSE(config.LoadFromFile()) << c.name;
        EXPECT_EQ(Changed(), config) << c.name;
    }
    // At least one of the failures is logged with this prefix.
    EXPECT_NE(std::string::npos, installation.LogText().find("Exception during load config: "));
}

TEST_F(SettingsFile, MissingFileFailsWithALogLine)
{
    ConfigData config = Changed();
    EXPECT_FALSE(config.LoadFromFile());
    EXPECT_EQ(Changed(), config);
    EXPECT_NE(std::string::npos,
              installation.LogText().find("Error during open to read file: " + installation.SettingsFile().string()));
}

// Every failed load says so, a missing file included, however often the windows of a first
// start load the settings.
TEST_F(SettingsFile, EveryFailedLoadIsLogged)
{
    const std::string line = "Error during open to read file: " + installation.SettingsFile().string();
    // Counts the open-failure lines in the log so far.
    const auto told = [&] { return installation.LogCount(line); };
    for (int i = 0; i < 15; ++i) {  // the windows of a first start, each loading the settings
        ConfigData config;
        EXPECT_FALSE(config.LoadFromFile());
    }
    EXPECT_EQ(told(), 15u);
    ASSERT_TRUE(ConfigData().Save());
    ConfigData loaded;
    ASSERT_TRUE(loaded.LoadFromFile());
    // A successful load adds no line.
    EXPECT_EQ(told(), 15u);
    std::filesystem::remove(installation.SettingsFile());
    for (int i = 0; i < 3; ++i) {
        ConfigData config;
        EXPECT_FALSE(config.LoadFromFile());
    }
    // After the file is removed again, all three new failures are logged: 15 + 3 = 18.
    EXPECT_EQ(told(), 18u);
}

TEST_F(SettingsFile, FileMadeWithOpenSslLoads)
{
    const std::string json =
        R"({"language":{"langId":1066},"restAPI":{"username":"Trương","lifeTime":3600},"certStorage":[{"version":2}]})";
    const auto plain = installation.Root() / "plain.json";
    WriteFile(plain, json);
    std::string hexKey;
    // OpenSSL takes the key as one hex string: k1's bytes, then k2's.
    for (const auto k : {installation.SettingsKeys().k1, installation.SettingsKeys().k2})
        for (const unsigned char b : k) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", b);
            hexKey += h;
        }
    // -des-ede-ecb is two-key triple DES on independent blocks, -nosalt writes only the
    // ciphertext, and -a -A writes it as Base64 on a single line.
    ASSERT_EQ(0, kestrum::test::Run("openssl", {"enc", "-des-ede-ecb", "-nosalt", "-a", "-A", "-K", hexKey, "-in",
                                                plain.string(), "-out", installation.SettingsFile().string()}));

    ConfigData config;
    ASSERT_TRUE(config.LoadFromFile());
    EXPECT_EQ(1066, config.langId);
    EXPECT_EQ(u"Trương", config.restAPI.username);
    EXPECT_EQ(3600, config.restAPI.lifeTime);
    ASSERT_EQ(1u, config.certStorage.size());
    EXPECT_EQ(2, config.certStorage[0].version);
}

TEST_F(SettingsFile, WithoutKeyPairNothingIsReadOrWritten)
{
    ASSERT_TRUE(Changed().Save());
    // A second key that is too short leaves no valid pair, so the load fails with the object left
    // at its defaults, and the save fails too.
    installation.SetMachineValue("SettingsKey2", "short");
    ConfigData config;
    EXPECT_FALSE(config.LoadFromFile());
    EXPECT_EQ(ConfigData{}, config);
    EXPECT_FALSE(config.Save());
    EXPECT_NE(std::string::npos, installation.LogText().find("has no valid settings key pair"));
}

// Saves replace the file as a whole, so a reader running at the same time sees the old or the
// new record, never a partly written file.
TEST_F(SettingsFile, ReadersNeverSeeAPartlyWrittenFile)
{
    ConfigData big = Changed();
    // 300 entries make the file large, so a torn read shows up as a failed load or a shorter
    // certStorage.
    big.certStorage.resize(300, big.certStorage[0]);
    ASSERT_TRUE(big.Save());
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        ConfigData c = big;
        for (int i = 0; i < 40; ++i) {
            // Each save changes lifeTime, so every save writes a different record.
            c.restAPI.lifeTime = i;
            if (!c.Save())
                ++failures;
        }
        stop = true;
    });
    int loads = 0;
    // Keeps reading until the writer is done, and at least once.
    while (!stop || loads == 0) {
        ConfigData read;
        // A failed load, or a record without all 300 entries, counts as a failure.
        if (!read.LoadFromFile() || read.certStorage.size() != 300)
            ++failures;
        ++loads;
    }
    writer.join();
    EXPECT_EQ(0, failures.load()) << "out of " << loads << " loads";
}

// A save killed at any point leaves the old or the new record, and its temporary file (a full
// copy of the record) goes with the next save.
TEST_F(SettingsFile, SaveKilledAnywhereLeavesALoadableRecordAndTheNextSaveTidiesUp)
{
    ConfigData before = Changed();
    ConfigData after = Changed();
    after.restAPI.accessToken = u"token-2";
    // after differs from before in its token and its size, so the check can tell which record a
    // killed save left.
    after.certStorage.resize(40, after.certStorage[0]);
    const auto files = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(installation.DataFolder()))
            if (e.is_regular_file())
                names.insert(e.path().filename().string());
        return names;
    };
    bool sawTemporary = false;
    // The first callback rebuilds the folder with only the before record, the second is the save
    // being killed, and the third checks what a kill at call n left; a negative count leads to the
    // skip below.
    const int points = KillAtEachSystemCall(
        [&] {
            // Removing every file, temporary ones included, gives each run the same starting
            // folder.
            for (const auto& name : files())
                std::filesystem::remove(installation.DataFolder() / name);
            ASSERT_TRUE(before.Save());
        },
        [&] { after.Save(); },
        [&](int n) {
            SCOPED_TRACE("killed at call " + std::to_string(n));
            ConfigData loaded;
            ASSERT_TRUE(loaded.LoadFromFile());
            EXPECT_TRUE(loaded == before || loaded == after);
            // More than one file means a kill left the temporary file behind; at least one point
            // must show this.
            sawTemporary |= files().size() > 1;
            ASSERT_TRUE(loaded.Save());
            // The full save must remove any leftover and leave only KestrumManager.cfg.
            EXPECT_EQ(files(), std::set<std::string>{"KestrumManager.cfg"});
        });
    if (points < 0)
        GTEST_SKIP() << "this system does not let a process trace its child";
    EXPECT_TRUE(sawTemporary);
}

// The channel texts are kept as UTF-8 bytes; bytes that are not UTF-8 would make a file that
// never loads again, so such a save fails and the old file stays.
TEST_F(SettingsFile, ChannelTextThatIsNotUtf8FailsTheSaveAndKeepsTheOldFile)
{
    ASSERT_TRUE(Changed().Save());
    // Pointers to the six std::string channel members, each set in turn to bytes that are not
    // UTF-8.
    const std::vector<std::string RestApiConfig::*> members{
        &RestApiConfig::channel_code,   &RestApiConfig::channel_sig,      &RestApiConfig::channel_username,
        &RestApiConfig::channel_userpw, &RestApiConfig::channel_p12_data, &RestApiConfig::channel_p12_pw};
    for (const auto member : members) {
        ConfigData broken = Changed();
        // owner_fullname changes as well, so a save that went through would show in the load.
        broken.restAPI.owner_fullname = u"not saved";
        broken.restAPI.*member = "bytes \xC3\x28 \xFF";
        EXPECT_FALSE(broken.Save());
        ConfigData loaded;
        ASSERT_TRUE(loaded.LoadFromFile());
        // The file still holds Changed(), so the failed save wrote nothing.
        EXPECT_EQ(Changed(), loaded);
    }
    EXPECT_NE(std::string::npos, installation.LogText().find("Exception during save config: "));

    // UTF-8 outside ASCII is text like any other.
    ConfigData vietnamese = Changed();
    vietnamese.restAPI.channel_username = "Đại lý số 1";
    ASSERT_TRUE(vietnamese.Save());
    ConfigData loaded;
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_EQ(vietnamese, loaded);
}

// A data folder named by the installation that is not there is not made: the user's own folder
// takes the file.
TEST_F(SettingsFile, AMissingDataFolderIsNotMadeAndTheUsersOwnIsUsed)
{
    // XDG_DATA_HOME points at a folder under the test root, so the fallback location is known.
    const ScopedEnv dataHome("XDG_DATA_HOME", (installation.Root() / "xdg").string());
    installation.SetMachineValue("PathData", (installation.Root() / "absent").string());
    // The save succeeds even though PathData names a folder that does not exist.
    EXPECT_TRUE(SaveConfigFile("{}"));
    EXPECT_FALSE(std::filesystem::exists(installation.Root() / "absent"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(installation.Root() / "xdg" / "KestrumManager" / "KestrumManager.cfg"));
}

// A file put in the settings file's place by someone else is not read through: a pipe (whose
// open would wait for a writer for good), a link to a settings file, a file far over the bound.
// Each load ends at once with nothing loaded.
TEST_F(SettingsFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    ConfigData saved = Changed();
    ASSERT_TRUE(saved.Save());
    const auto file = installation.SettingsFile();
    const auto elsewhere = installation.Root() / "elsewhere.cfg";
    std::filesystem::rename(file, elsewhere);
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600)); }},
        {"a link to a settings file", [&] { std::filesystem::create_symlink(elsewhere, file); }},
        {"a file over the bound",
         [&] {
             std::filesystem::copy_file(elsewhere, file);
             std::filesystem::resize_file(file, kMaxSettingsFileBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called before each case, so that nothing from the case before carries over.
        ForgetDecodedSettings();
        std::filesystem::remove(file);
        c.plant();
        // The load runs on another thread, so an open that blocks on the pipe cannot hang the
        // test.
        auto load = std::async(std::launch::async, [] {
            ConfigData loaded;
            return std::make_pair(loaded.LoadFromFile(), loaded);
        });
        if (load.wait_for(kestrum::test::kWaitLimit) != std::future_status::ready) {
            // Let the blocked open go on, so that the test can end.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
            load.wait();
            ADD_FAILURE() << "the load waited";
            continue;
        }
        const auto [loadedOk, loaded] = load.get();
        // The load must report failure and leave a default ConfigData.
        EXPECT_FALSE(loadedOk);
        EXPECT_EQ(ConfigData(), loaded);
    }
}

}  // namespace
