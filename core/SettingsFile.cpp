#include "core/SettingsFile.h"

#include "core/Base64.h"
#include "core/ConfigData.h"
#include "core/DataFolder.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/MachineConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr char kSettingsFileName[] = "KestrumManager.cfg";

// Closes a descriptor and removes the temporary file unless it was committed.
class TempFile {
public:
    explicit TempFile(std::string pathTemplate) : path_(std::move(pathTemplate))
    {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        created_ = fd_ >= 0;
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (created_ && !committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Commit() { committed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool SaveText(const std::filesystem::path& path, std::string_view text)
{
    TempFile temp(path.string() + ".XXXXXX");
    if (!temp.IsOpen()) {
        WriteLog("Error during open to write file: %s\n", path.c_str());
        return false;
    }
    // mkostemp already creates the file 0600; make sure a restrictive umask is not assumed away.
    if (::fchmod(temp.Fd(), 0600) != 0 || !WriteAll(temp.Fd(), text) || ::fsync(temp.Fd()) != 0 || !temp.Close()) {
        WriteLog("Error during write file: %s (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) {
        WriteLog("Error during write file: %s (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    temp.Commit();
    return true;
}

}  // namespace

std::filesystem::path SettingsFilePath()
{
    const auto folder = ResolveDataFolder();
    return folder.empty() ? std::filesystem::path(kSettingsFileName) : folder / kSettingsFileName;
}

std::optional<DesKeyPair> SettingsKeyPair()
{
    const MachineConfig config = ReadMachineConfig();
    auto keys = DesKeyPair::FromText(config.Value(machine_key::SettingsKey1), config.Value(machine_key::SettingsKey2));
    if (!keys)
        WriteLog("The machine configuration %s has no valid settings key pair\n", MachineConfigPath().c_str());
    return keys;
}

std::string EncodeSettingsText(const DesKeyPair& keys, std::string_view utf8Json)
{
    return Base64Encode(Des3EncryptPadded(keys, utf8Json));
}

std::optional<std::string> DecodeSettingsText(const DesKeyPair& keys, std::string_view fileText, std::string* reason)
{
    const auto fail = [reason](const char* why) -> std::optional<std::string> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const std::string cipher = Base64Decode(fileText);
    if (cipher.empty() || cipher.size() % 8 != 0)
        return fail("length is not a whole number of blocks");
    auto plain = Des3DecryptBlocks(keys, cipher);
    const unsigned char n = static_cast<unsigned char>(plain->back());
    if (n < 1 || n > 8)
        return fail("bad padding");
    for (size_t i = plain->size() - n; i < plain->size(); ++i)
        if (static_cast<unsigned char>((*plain)[i]) != n)
            return fail("bad padding");
    plain->resize(plain->size() - n);
    return plain;
}

bool SaveConfigFile(std::string utf8Json)
{
    try {
        const auto path = SettingsFilePath();
        const auto keys = SettingsKeyPair();
        if (!keys)
            return false;
        return SaveText(path, EncodeSettingsText(*keys, utf8Json));
    } catch (const std::exception& e) {
        WriteLog("Exception during save config: %s\n", e.what());
        return false;
    }
}

bool ConfigData::LoadFromFile()
{
    const auto path = SettingsFilePath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        WriteLog("Error during open to read file: %s\n", path.c_str());
        return false;
    }
    try {
        std::ostringstream content;
        content << in.rdbuf();
        in.close();
        const auto keys = SettingsKeyPair();
        if (!keys)
            return false;
        std::string reason;
        const auto json = DecodeSettingsText(*keys, content.str(), &reason);
        if (!json) {
            // An empty or cut file is an ordinary failure; damaged padding is worth a line.
            if (reason == "bad padding")
                WriteLog("Exception during load config: %s\n", reason.c_str());
            return false;
        }
        Utf8ToWide(*json);  // rejects text that is not UTF-8 before the parser sees it
        const auto parsed = web::json::value::parse(*json);
        ConfigData loaded = *this;
        loaded.FromJson(parsed);
        *this = std::move(loaded);
        return true;
    } catch (const std::exception& e) {
        WriteLog("Exception during load config: %s\n", e.what());
        return false;
    }
}

bool ConfigData::Save() const
{
    try {
        return SaveConfigFile(ToJson().serialize());
    } catch (const std::exception& e) {
        WriteLog("Exception during save config: %s\n", e.what());
        return false;
    }
}
