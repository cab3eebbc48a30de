/*
 * Loads the interface language's texts and looks keys up in them. GetLangText deciphers the
 * language file once through LoadedText, keeps the text in a process-wide cache and searches it
 * with FindLangText. EncodeLangFile and BuildLangContent go the other way, turning UTF-8 source
 * lines into the content that DecodeLangFile gives back. The cache and its reset share one mutex,
 * and the first successful load fixes the language whatever id later calls pass.
 */
#include "core/LangText.h"

#include "core/Base64.h"
#include "core/DataFolder.h"
#include "core/InstallationKeys.h"
#include "core/TextConversion.h"
#include "core/WriteLog.h"
#include "platform/FileContent.h"
#include "platform/MachineConfig.h"

#include <exception>
#include <memory>
#include <mutex>

namespace {

std::mutex g_langMutex;
// Null until a load succeeds; a failed or empty load is not cached, so each later lookup tries the
// file again.
std::shared_ptr<const std::u16string> g_langTextCache;

// The loaded text, loading it when nothing is loaded yet; null when it could not be loaded.
std::shared_ptr<const std::u16string> LoadedText(int langId)
{
    std::lock_guard lock(g_langMutex);
    if (g_langTextCache)
        return g_langTextCache;

    const auto path = LangFilePath(langId);
    const auto content = ReadFileContent(path);
    if (!content) {
        WriteLog("Error during open to read file: %s\n", path.c_str());
        return nullptr;
    }
    const auto keys = LangKeyPair();
    if (!keys)
        return nullptr;
    auto text = DecodeLangFile(*keys, *content);
    if (!text || text->empty())
        return nullptr;
    g_langTextCache = std::make_shared<const std::u16string>(std::move(*text));
    return g_langTextCache;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

}  // namespace

std::filesystem::path LangFilePath(int langId)
{
    // Only 1066 selects Vietnamese; any other id, 0 or negative included, gets English.
    const char* name = langId == 1066 ? "kestrummgr_VI.lng" : "kestrummgr_EN.lng";
    const auto folder = ResolveInstallFolder();
    // With no installation folder found, the path is relative and so resolved against the current
    // directory.
    return folder.empty() ? std::filesystem::path("lang") / name : folder / "lang" / name;
}

std::optional<DesKeyPair> LangKeyPair()
{
    return InstallationKeyPair(machine_key::LangKey1, machine_key::LangKey2, "language");
}

std::string EncodeLangFile(const DesKeyPair& keys, std::u16string_view content)
{
    std::string bytes;
    bytes.reserve(content.size() * 2);
    for (const char16_t unit : content) {
        // Low byte first (UTF-16LE): u'A' becomes 0x41, 0x00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return Base64Encode(Des3EncryptPadded(keys, bytes));
}

std::optional<std::u16string> DecodeLangFile(const DesKeyPair& keys, std::string_view fileText)
{
    std::string plain = Base64Decode(fileText);
    if (plain.empty() || !Des3DecryptBlocksInPlace(keys, plain))
        return std::nullopt;
    // A last byte of 1 to 8 is taken as padding: 16 deciphered bytes ending in 0x02 lose 2,
    // leaving 14, while a last byte of 0x00 or 0x41 is kept.
    const unsigned char n = static_cast<unsigned char>(plain.back());
    if (n >= 1 && n <= 8 && n <= plain.size())
        plain.resize(plain.size() - n);
    std::u16string text;
    text.reserve(plain.size() / 2);
    // An odd byte left at the end forms no unit and is dropped.
    for (size_t i = 0; i + 1 < plain.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(plain[i])
                                                    | (static_cast<unsigned char>(plain[i + 1]) << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::u16string FindLangText(std::u16string_view content, std::u16string_view key)
{
    if (key.empty())
        return {};
    size_t at = 0;
    // With content "91=Error\r\n1=Yes\r\n" and key "1=", the match at index 1 follows '9' and is
    // skipped, while the one at index 10 follows '\n' and is taken, giving "Yes".
    while ((at = content.find(key, at)) != std::u16string_view::npos) {
        // Only a key at the start of a line counts: "1=" must not match inside "91=" or a text.
        if (at == 0 || content[at - 1] == u'\n')
            break;
        ++at;
    }
    if (at == std::u16string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = content.find(u"\r\n", start);
    // The last line needs its CR LF too; BuildLangContent adds one to every line.
    if (end == std::u16string_view::npos)
        return {};
    size_t first = start;
    size_t last = end;
    while (first < last && IsBlank(content[first]))
        ++first;
    while (last > first && IsBlank(content[last - 1]))
        --last;
    return std::u16string(content.substr(first, last - first));
}

std::u16string GetLangText(int langId, std::u16string_view key)
{
    try {
        const auto text = LoadedText(langId);
        if (!text)
            return {};
        return FindLangText(*text, key);
    } catch (const std::exception&) {
        // Non-ASCII units of the key become '?', so the log line stays narrow text.
        std::string narrowKey;
        for (const char16_t c : key)
            narrowKey.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        WriteLog("CException during read content with ID= %s\n", narrowKey.c_str());
        return {};
    }
}

std::optional<std::u16string> BuildLangContent(std::string_view source, size_t* badLine)
{
    // A leading UTF-8 byte-order mark is skipped.
    if (source.substr(0, 3) == "\xEF\xBB\xBF")
        source.remove_prefix(3);
    std::u16string content;
    // Counted for every line, blank and '#' lines included, so *badLine matches the source's
    // numbering.
    size_t lineNumber = 0;
    while (!source.empty()) {
        ++lineNumber;
        const auto end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        // The line needs at least one digit with an "=" right after them; "12=" with empty text
        // passes, while "=x" and "a1=x" fail.
        bool ok = digits > 0 && digits < line.size() && line[digits] == '=';
        if (ok) {
            try {
                // The whole line, key included, is stored, since FindLangText searches for
                // "<key>=".
                content += Utf8ToWide(line);
                content += u"\r\n";
            } catch (const std::exception&) {
                ok = false;
            }
        }
        if (!ok) {
            if (badLine)
                *badLine = lineNumber;
            return std::nullopt;
        }
    }
    return content;
}

void ResetLangTextCacheForTesting()
{
    std::lock_guard lock(g_langMutex);
    g_langTextCache.reset();
}
