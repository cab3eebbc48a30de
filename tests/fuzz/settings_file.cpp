// The settings file as the load reads it. The input is the settings JSON: the target writes it
// as the file's text, deciphers that again and loads the record from it, so that mutations reach
// the JSON reader (mutating the ciphertext would not). The input is also deciphered as the
// file's text itself, for the checks of block length and padding. A record that loads must save
// and load again unchanged.
#include "core/ConfigData.h"
#include "core/SettingsFile.h"
#include "core/TextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

const DesKeyPair& Keys()
{
    static const DesKeyPair keys = *DesKeyPair::FromText("fUzZ-k1!", "fUzZ-k2?");
    return keys;
}

// The load's steps from the file's text; nothing when they refuse it. The load takes any
// exception of these steps for a file it cannot read, and so does this target.
std::optional<ConfigData> Load(std::string_view fileText)
{
    try {
        const auto json = DecodeSettingsText(Keys(), fileText);
        if (!json)
            return std::nullopt;
        CheckUtf8(*json);
        ConfigData record;
        record.FromJsonComplete(web::json::value::parse(*json));
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Load(input);

    const std::string fileText = EncodeSettingsText(Keys(), input);
    const auto json = DecodeSettingsText(Keys(), fileText);
    if (!json || *json != input)
        std::abort();  // the file does not give back what was written
    const auto loaded = Load(fileText);
    if (!loaded)
        return 0;
    // What the save writes for this record; the save takes any exception for a record it
    // refuses, and keeps the old file.
    std::string saved;
    try {
        saved = loaded->ToJson().serialize();
    } catch (const std::exception&) {
        return 0;
    }
    const auto again = Load(EncodeSettingsText(Keys(), saved));
    if (!again || !(*again == *loaded))
        std::abort();  // a saved record that does not load as it was
    return 0;
}
