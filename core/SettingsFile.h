#pragma once
// The settings file "KestrumManager.cfg" in the data folder: one line of base64 of the settings
// JSON (UTF-8) padded to 8-byte blocks and enciphered with two-key triple DES (ECB) under the
// installation's settings key pair ("SettingsKey1", "SettingsKey2" of the machine configuration).
#include "core/TripleDes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

std::filesystem::path SettingsFilePath();

// The settings file is read only when it is a regular file (no link, no pipe) of at most this
// size: a record with thousands of credentials stays far below it.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{16} << 20;

// The settings file's content as ReadRegularFileBounded reads it (platform/FileContent.h).
std::optional<std::string> ReadSettingsFileContent(const std::filesystem::path& path, std::string* why = nullptr);

// The installation's settings key pair; std::nullopt (and a log line) when the machine
// configuration lacks a well-formed one.
std::optional<DesKeyPair> SettingsKeyPair();

// Writes the whole file from the record's JSON text: a temporary file of mode 0600 in the same
// folder, flushed and renamed over the old one. True only when every step succeeded.
bool SaveConfigFile(const std::string& utf8Json);

// The file's text for a JSON text, and back. Decoding checks the block length and the padding
// (1 to 8 bytes, all of the same value) and fails with a reason otherwise.
std::string EncodeSettingsText(const DesKeyPair& keys, std::string_view utf8Json);
std::optional<std::string> DecodeSettingsText(const DesKeyPair& keys, std::string_view fileText,
                                              std::string* reason = nullptr);
