#pragma once
// Language texts. Every user-visible text is a key such as "91=" (kCaptionError) looked up at the moment of use
// in the language file of the interface language, "lang/kestrummgr_EN.lng" or
// "lang/kestrummgr_VI.lng" under the installation folder. A file is base64 of the two-key
// triple-DES encryption, under the installation's language key pair ("LangKey1", "LangKey2"),
// of UTF-16LE lines "<key>=<text>" each ending in CR LF. The first file loaded stays in force
// until the process ends, which is why a change of language relaunches the program.
#include "core/TripleDes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The text of `key` (with its "=") in the active language, trimmed; "" when it cannot be found.
// `langId` (1066 Vietnamese, anything else English) only matters while nothing is loaded.
std::u16string GetLangText(int langId, std::u16string_view key);

// The language file for a language id.
std::filesystem::path LangFilePath(int langId);

// The installation's language key pair; std::nullopt (and a log line) when it is not well formed.
std::optional<DesKeyPair> LangKeyPair();

// The file's text for the deciphered content, and back. Decoding fails only when the deciphered
// length is 0 or not a multiple of 8; a last byte of 1 to 8 (not larger than the data) is
// removed as padding, any other is kept; the text ends at the first NUL unit.
std::string EncodeLangFile(const DesKeyPair& keys, std::u16string_view content);
std::optional<std::u16string> DecodeLangFile(const DesKeyPair& keys, std::string_view fileText);

// The lookup in a loaded text: the first line that starts with the key; the characters up to
// the line's CR LF, trimmed of spaces and tabs; "" when there is no such line or no CR LF.
std::u16string FindLangText(std::u16string_view content, std::u16string_view key);

// The deciphered content for UTF-8 source lines "<key>=<text>": each line with CR LF. Blank lines
// and lines starting with '#' are left out. std::nullopt (with the line number in *badLine)
// when a line does not start with digits and "=" or is not UTF-8.
std::optional<std::u16string> BuildLangContent(std::string_view utf8Source, size_t* badLine = nullptr);

// Forgets the loaded text, so that a test can load another language or file.
void ResetLangTextCacheForTesting();
