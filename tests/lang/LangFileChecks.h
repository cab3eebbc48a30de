// Checks of a language file's texts against what the program's lookups and callers need.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace langtest {

// Why `text` is no fit for the format arguments the callers of `key` pass
// (ExpectedConversions), or std::nullopt when it is: a missing, extra or wrong conversion.
std::optional<std::string> ConversionMismatch(std::u16string_view key, std::u16string_view text);

// The places where a lookup of one of `keys` would not land on that key's own line in the
// whole deciphered file `content` ("<key>=<text>" lines ending in CR LF), and every text that
// holds one of the keys' forms at all. Empty when the file is sound.
std::vector<std::string> KeyFormViolations(std::u16string_view content, const std::vector<std::u16string>& keys);

// The "<key>=" and text of each line of a UTF-8 source file, in file order; lines that are not
// of that form are returned with an empty key.
std::vector<std::pair<std::u16string, std::u16string>> ParseLangSource(std::string_view utf8);

}  // namespace langtest
