#pragma once
// The record last decoded from the settings file, or last saved to it by this process, handed
// out again while the file is unchanged: the many loads of one file state (start-up, each
// window and page, each flow) decipher and parse it once.
//
// A record is kept only when the file's JSON set every member, since only then does the load
// not depend on the record it fills.
#include "core/ConfigData.h"
#include "core/TripleDes.h"
#include "platform/FileState.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// The kept record for the file at `path` read with `keys`. Without `content`, the file's state
// vouches for it when it equals the kept state and that one was settled when its content was
// read; with the file's content (read after `state`), equal content does, and the kept state
// becomes `state`.
std::shared_ptr<const ConfigData> FindDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys,
                                                      const FileState& state, const std::string* content = nullptr);

// True when the file at `path` holds `record` as it stands: the kept record equals it and the
// file is (by its settled state, or else by its content) the one it was kept for.
bool FileHoldsDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys, const ConfigData& record);

// Keeps `record` as what the file at `path` (in `state`, holding `content`) decodes to.
void KeepDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys, const FileState& state,
                         std::string content, ConfigData record);

// Nothing is kept any more.
void ForgetDecodedSettings();

// How many times this process deciphered and parsed the settings file.
std::size_t SettingsDecodeCount();
void CountSettingsDecode();
