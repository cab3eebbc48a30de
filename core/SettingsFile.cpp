/*
 * Reads, deciphers, enciphers and writes the settings file, and lets ConfigData load and save
 * through it. Loading first asks FindDecodedSettings for a record already decoded from the file's
 * current state, and reads and deciphers the file only when there is none. A fresh decode is kept
 * with KeepDecodedSettings only when the JSON filled the record completely. Saving skips the write
 * when FileHoldsDecodedSettings finds the record already in the file; otherwise it writes
 * atomically and keeps the written text with the new file state. Both paths give up without
 * SettingsKeyPair.
 */
#include "core/SettingsFile.h"

#include "core/Base64.h"
#include "core/ConfigData.h"
#include "core/DataFolder.h"
#include "core/DecodedSettings.h"
#include "core/InstallationKeys.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/AtomicFile.h"
#include "platform/FileContent.h"
#include "platform/FileState.h"
#include "platform/MachineConfig.h"

#include <exception>
#include <stdexcept>

namespace {

constexpr char kSettingsFileName[] = "KestrumManager.cfg";

// Saves cut short by the end of their process leave a temporary file, each a full copy of the
// record: the next save of the folder removes them.
void RemoveTemporaryFilesOfCutShortSaves(const std::filesystem::path& path)
{
    // Temporary files are matched by the settings file's name within its folder.
    RemoveStaleTemporaryFiles(path.parent_path(), path.filename().native());
}

bool SaveText(const std::filesystem::path& path, std::string_view text)
{
    RemoveTemporaryFilesOfCutShortSaves(path);
    // Mode 0600 leaves the enciphered record to its owner alone.
    const auto error =
        WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
    if (error) {
        WriteLog("Error during open to write file: %s\n%s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path SettingsFilePath()
{
    const auto folder = ResolveDataFolder();
    // Without a data folder the bare name resolves against the process's current directory.
    return folder.empty() ? std::filesystem::path(kSettingsFileName) : folder / kSettingsFileName;
}

std::optional<std::string> ReadSettingsFileContent(const std::filesystem::path& path, std::string* why)
{
    return ReadRegularFileBounded(path, kMaxSettingsFileBytes, why);
}

std::optional<DesKeyPair> SettingsKeyPair()
{
    return InstallationKeyPair(machine_key::SettingsKey1, machine_key::SettingsKey2, "settings");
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
    // A text that decodes to nothing also ends here, under the block-length reason.
    std::string plain = Base64Decode(fileText);
    if (plain.empty() || !Des3DecryptBlocksInPlace(keys, plain))
        return fail("length is not a whole number of blocks");
    // The last byte gives the pad length: 13 bytes of JSON padded to 16 end in three bytes of
    // value 3, each checked, leaving 13.
    const unsigned char n = static_cast<unsigned char>(plain.back());
    if (n < 1 || n > 8)
        return fail("bad padding");
    // Whole blocks mean at least 8 bytes, so the size minus n cannot wrap.
    for (size_t i = plain.size() - n; i < plain.size(); ++i)
        if (static_cast<unsigned char>(plain[i]) != n)
            return fail("bad padding");
    plain.resize(plain.size() - n);
    return plain;
}

namespace {

// The file's text once written; std::nullopt (after a log line) when it was not.
std::optional<std::string> WriteSettingsFile(const std::filesystem::path& path, const DesKeyPair& keys,
                                             std::string_view utf8Json)
{
    std::string text = EncodeSettingsText(keys, utf8Json);
    if (!SaveText(path, text))
        return std::nullopt;
    return text;
}

}  // namespace

bool SaveConfigFile(const std::string& utf8Json)
{
    try {
        const auto keys = SettingsKeyPair();
        // The optional text converts to bool: true only when there are keys and the write
        // completed.
        return keys && WriteSettingsFile(SettingsFilePath(), *keys, utf8Json);
    } catch (const std::exception& e) {
        WriteLog("Exception during save config: %s\n", e.what());
        return false;
    }
}

bool ConfigData::LoadFromFile()
{
    const auto path = SettingsFilePath();
    const auto state = ReadFileState(path);
    // Without a file state there is nothing to read, so no keys are derived.
    const auto keys = state ? SettingsKeyPair() : std::nullopt;
    if (keys) {
        // A match on the file state alone spares reading and deciphering the file.
        if (const auto known = FindDecodedSettings(path, *keys, *state)) {
            *this = *known;
            return true;
        }
    }
    std::string why;
    // Kept with the record it decodes to, not copied.
    auto content = state ? ReadSettingsFileContent(path, &why) : std::nullopt;
    // `why` is set only by a failed read, so a missing file logs a single line.
    if (!state || !content) {
        WriteLog("Error during open to read file: %s\n", path.c_str());
        if (!why.empty())
            WriteLog("The settings file is not read: %s\n", why.c_str());
        return false;
    }
    // SettingsKeyPair has already logged the missing keys.
    if (!keys)
        return false;
    try {
        if (const auto known = FindDecodedSettings(path, *keys, *state, &*content)) {
            *this = *known;
            return true;
        }
        CountSettingsDecode();
        std::string reason;
        const auto json = DecodeSettingsText(*keys, *content, &reason);
        if (!json) {
            WriteLog("Exception during load config: %s\n", reason.c_str());
            return false;
        }
        CheckUtf8(*json);  // rejects text that is not UTF-8 before the parser sees it
        const auto parsed = web::json::value::parse(*json);
        // Starts from the current record so that fields the JSON lacks keep their values; an
        // incomplete parse is still taken and reported as loaded, only not kept for later loads.
        ConfigData loaded = *this;
        if (loaded.FromJsonComplete(parsed))
            KeepDecodedSettings(path, *keys, *state, std::move(*content), loaded);
        *this = std::move(loaded);
        return true;
    } catch (const std::exception& e) {
        // Exceptions from the UTF-8 check, the JSON parse or the record's own reading become false
        // with a log line.
        WriteLog("Exception during load config: %s\n", e.what());
        return false;
    }
}

bool ConfigData::Save() const
{
    try {
        const auto keys = SettingsKeyPair();
        if (!keys)
            return false;
        const auto path = SettingsFilePath();
        // The file holds this very record already: writing it again would change nothing.
        if (FileHoldsDecodedSettings(path, *keys, *this)) {
            // Leftover temporary files are still cleared, as a real save would clear them.
            RemoveTemporaryFilesOfCutShortSaves(path);
            return true;
        }
        const std::string json = ToJson().serialize();
        // The returned text is exactly what the file now holds, so it is kept without reading the
        // file back.
        auto text = WriteSettingsFile(path, *keys, json);
        if (!text)
            return false;
        // The next load would decode this very record.
        if (const auto state = ReadFileState(path))
            KeepDecodedSettings(path, *keys, *state, std::move(*text), *this);
        return true;
    } catch (const std::exception& e) {
        WriteLog("Exception during save config: %s\n", e.what());
        return false;
    }
}
