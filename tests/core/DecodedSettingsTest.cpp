// Loading an unchanged settings file deciphers and parses it once; every change of the file,
// by this process or another writer, is seen by the next load.
#include "core/DecodedSettings.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/ConfigData.h"
#include "core/SettingsFile.h"
#include "platform/FileState.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

ConfigData Record(const std::u16string& user, int credentials)
{
    ConfigData c;
    c.restAPI.username = user;
    c.restAPI.accessToken = u"token-" + user;
    c.langId = kLangVietnamese;
    c.cache.requireLogin = false;
    for (int i = 0; i < credentials; ++i) {
        CertStorageEntry e;
        e.agreementUUID = u"cred-" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        e.subjectDN = u"CN=Đặng Thị Hồng";
        c.certStorage.push_back(e);
    }
    return c;
}

// Any record with every member away from its default.
ConfigData Other()
{
    ConfigData c = Record(u"someone.else", 3);
    c.restAPI.service_url = u"https://elsewhere.example/rssp/v1";
    c.proxy.enabled = false;
    c.cache.timeCache = 99;
    return c;
}

// Writes the file in place, as an outside writer would (same inode).
void WriteInPlace(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void SetModified(const std::filesystem::path& path, const std::timespec& time)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

class DecodedSettingsTest : public ::testing::Test {
protected:
    TestInstallation installation;

    ConfigData Load(ConfigData into = Other())
    {
        EXPECT_TRUE(into.LoadFromFile());
        return into;
    }
};

TEST_F(DecodedSettingsTest, UnchangedFileIsDecodedOnceForEveryLoad)
{
    const ConfigData written = Record(u"an.nguyen", 4);
    installation.WriteSettingsJson(written.ToJson().serialize());
    const std::size_t before = SettingsDecodeCount();
    EXPECT_EQ(written, Load());
    EXPECT_EQ(written, Load(ConfigData{}));
    EXPECT_EQ(written, Load(Record(u"x", 9)));
    EXPECT_EQ(1u, SettingsDecodeCount() - before);
}

// The loads of one file state share the stored credentials of the record decoded once; a
// record changed after its load keeps its change to itself.
TEST_F(DecodedSettingsTest, LoadsOfAnUnchangedFileShareItsCredentials)
{
    installation.WriteSettingsJson(Record(u"an.nguyen", 4).ToJson().serialize());
    ConfigData first = Load();
    const ConfigData second = Load(ConfigData{});
    ASSERT_EQ(4u, first.certStorage.size());
    EXPECT_EQ(&first.certStorage.Elements()[0], &second.certStorage.Elements()[0]);

    first.certStorage[1].subjectDN = u"CN=changed";
    first.certStorage.erase(first.certStorage.cbegin());
    const ConfigData third = Load();
    EXPECT_EQ(Record(u"an.nguyen", 4), second);
    EXPECT_EQ(Record(u"an.nguyen", 4), third);
    EXPECT_EQ(&second.certStorage.Elements()[0], &third.certStorage.Elements()[0]);
    EXPECT_EQ(u"CN=changed", first.certStorage[0].subjectDN);
}

TEST_F(DecodedSettingsTest, OwnSaveIsLoadedWithoutDecodingAndAsADecodeWouldGiveIt)
{
    ConfigData saved = Record(u"nguyễn.văn.a", 3);
    saved.restAPI.passcode = std::u16string(u"\0\x01\"\\\u2028", 5);
    ASSERT_TRUE(saved.Save());
    const std::size_t before = SettingsDecodeCount();
    const ConfigData kept = Load();
    EXPECT_EQ(0u, SettingsDecodeCount() - before);
    EXPECT_EQ(saved, kept);

    ForgetDecodedSettings();
    EXPECT_EQ(kept, Load());
    EXPECT_EQ(1u, SettingsDecodeCount() - before);
}

// A second write right after the first can leave inode, size and modification time as they
// were; the content of such a fresh state is compared, so the new record is seen.
TEST_F(DecodedSettingsTest, RewriteWithTheSameStateIsSeen)
{
    const ConfigData first = Record(u"user.aaaa", 2);
    const ConfigData second = Record(u"user.bbbb", 2);
    const std::string firstText = EncodeSettingsText(installation.SettingsKeys(), first.ToJson().serialize());
    const std::string secondText = EncodeSettingsText(installation.SettingsKeys(), second.ToJson().serialize());
    ASSERT_EQ(firstText.size(), secondText.size());

    const auto path = installation.SettingsFile();
    WriteInPlace(path, firstText);
    const FileState firstState = ReadFileState(path).value();
    EXPECT_EQ(first, Load());
    EXPECT_EQ(first, Load());

    WriteInPlace(path, secondText);
    SetModified(path, firstState.modified);
    ASSERT_TRUE(ReadFileState(path)->SameVersion(firstState));
    EXPECT_EQ(second, Load());
}

// Each change below keeps all but one part of the file's state; all keep the (settled)
// modification time.
TEST_F(DecodedSettingsTest, EveryOtherChangeOfTheFileIsSeen)
{
    const auto path = installation.SettingsFile();
    const std::timespec longAgo{std::time(nullptr) - 3600, 0};
    const auto encode = [&](const ConfigData& c) {
        return EncodeSettingsText(installation.SettingsKeys(), c.ToJson().serialize());
    };
    const ConfigData first = Record(u"first", 1);
    ASSERT_TRUE(first.Save());
    SetModified(path, longAgo);
    EXPECT_EQ(first, Load());
    EXPECT_EQ(first, Load());

    // Another inode, same size.
    const ConfigData renamed = Record(u"secnd", 1);
    const auto other = installation.Root() / "other.cfg";
    WriteInPlace(other, encode(renamed));
    ASSERT_EQ(encode(first).size(), encode(renamed).size());
    SetModified(other, longAgo);
    std::filesystem::rename(other, path);
    EXPECT_EQ(renamed, Load());
    EXPECT_EQ(renamed, Load());

    // Same inode, another size.
    const ConfigData longer = Record(u"in.place.and.longer", 3);
    WriteInPlace(path, encode(longer));
    SetModified(path, longAgo);
    EXPECT_EQ(longer, Load());

    std::filesystem::remove(path);
    ConfigData missing = Other();
    EXPECT_FALSE(missing.LoadFromFile());
    EXPECT_EQ(Other(), missing);
}

TEST_F(DecodedSettingsTest, OtherKeysNeverGiveTheKeptRecord)
{
    ASSERT_TRUE(Record(u"an.nguyen", 1).Save());
    SetModified(installation.SettingsFile(), {std::time(nullptr) - 3600, 0});
    Load();
    Load();
    // The machine configuration changes under the running program (no cache of ours is reset).
    const auto conf = installation.MachineConfigFile();
    std::string text = ReadTestFile(conf);
    const auto at = text.find("SettingsKey1=" + installation.SettingsKeyText(1));
    ASSERT_NE(std::string::npos, at);
    text.replace(at, 21, "SettingsKey1=0123abcd");
    WriteInPlace(conf, text);
    ConfigData config = Other();
    EXPECT_FALSE(config.LoadFromFile());
    EXPECT_EQ(Other(), config);
}

// A file that leaves members out fills only those it has: what the record held before shows,
// so no record of it can be handed out again.
TEST_F(DecodedSettingsTest, FileWithoutEveryMemberFillsEachRecordItself)
{
    installation.WriteSettingsJson(R"({"language":{"langId":1066},"restAPI":{"username":"an"}})");
    const ConfigData a = Load(Record(u"a", 1));
    const ConfigData b = Load(Record(u"b", 2));
    EXPECT_EQ(u"an", a.restAPI.username);
    EXPECT_EQ(u"an", b.restAPI.username);
    EXPECT_EQ(u"token-a", a.restAPI.accessToken);
    EXPECT_EQ(u"token-b", b.restAPI.accessToken);
    EXPECT_EQ(1u, a.certStorage.size());
    EXPECT_EQ(2u, b.certStorage.size());
}

ino_t Inode(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A save of the record the file holds changes nothing, so it writes nothing; any other save
// writes, also that of the kept record once the file holds something else.
TEST_F(DecodedSettingsTest, SavingWhatTheFileHoldsWritesNothing)
{
    const auto path = installation.SettingsFile();
    const ConfigData first = Record(u"an", 2);
    ASSERT_TRUE(first.Save());
    const ino_t written = Inode(path);
    ConfigData loaded = Load();
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(Inode(path), written);

    loaded.langId = kLangEnglish;
    ASSERT_TRUE(loaded.Save());
    EXPECT_NE(Inode(path), written);

    WriteInPlace(path, EncodeSettingsText(installation.SettingsKeys(), first.ToJson().serialize()));
    ASSERT_TRUE(loaded.Save());
    ForgetDecodedSettings();
    EXPECT_EQ(Load(), loaded);
}

}  // namespace
