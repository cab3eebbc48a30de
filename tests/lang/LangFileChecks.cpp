/*
 * Implements the checks the language tests run on a single file: whether a text carries the
 * conversions its callers fill, whether each key is first found at the start of a line, whether
 * any text contains a key, and a parser that splits a UTF-8 source file into key and text per
 * line. The checks return readable problem strings for the test reports. All texts are handled as
 * UTF-16 and are converted with WideToUtf8 only to build messages.
 */
#include "tests/lang/LangFileChecks.h"

#include "core/TextConversion.h"
#include "tests/lang/LangCatalogue.h"
#include "tests/lang/PrintfConversions.h"

namespace langtest {
namespace {

// Builds "[%d %s]" from {"d", "s"}, and "[]" from an empty list.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? " %" : "%") + parts[i];
    return out + "]";
}

// Only a CR LF counts as a line break, as in the deciphered files. A position after a bare LF is
// not treated as a line start.
bool IsLineStart(std::u16string_view content, std::size_t pos)
{
    return pos == 0 || (pos >= 2 && content.substr(pos - 2, 2) == u"\r\n");
}

}  // namespace

std::optional<std::string> ConversionMismatch(std::u16string_view key, std::u16string_view text)
{
    const auto& table = ExpectedConversions();
    const auto it = table.find(std::u16string(key));
    // A key that is not in the table expects an empty list, so any conversion in its text is
    // reported as a mismatch.
    const std::vector<std::string> expected = it == table.end() ? std::vector<std::string>{} : it->second;
    const std::vector<std::string> found = PrintfConversions(text);
    if (found == expected)
        return std::nullopt;
    return WideToUtf8(key) + " carries " + Joined(found) + ", its callers pass " + Joined(expected) + ": \""
           + WideToUtf8(text) + "\"";
}

std::vector<std::string> KeyFormViolations(std::u16string_view content, const std::vector<std::u16string>& keys)
{
    std::vector<std::string> problems;
    // What the lookup does: it takes the first place where the key occurs, anywhere.
    for (const auto& key : keys) {
        const std::size_t first = content.find(key);
        if (first == std::u16string_view::npos) {
            problems.push_back(WideToUtf8(key) + " does not occur");
        } else if (!IsLineStart(content, first)) {
            // Recovers the whole line around the hit so the message can show it. If no CR LF
            // follows, lineEnd is npos, and substr clamps the length to the end of the content.
            const std::size_t lineStart = content.rfind(u"\r\n", first);
            const std::size_t from = lineStart == std::u16string_view::npos ? 0 : lineStart + 2;
            const std::size_t lineEnd = content.find(u"\r\n", first);
            problems.push_back(WideToUtf8(key) + " is first found inside the line \""
                               + WideToUtf8(content.substr(from, lineEnd - from)) + "\"");
        }
    }
    // And no text may hold a key's form at all, so that moving lines around stays safe.
    std::size_t lineStart = 0;
    while (lineStart < content.size()) {
        std::size_t lineEnd = content.find(u"\r\n", lineStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = content.size();
        const std::u16string_view line = content.substr(lineStart, lineEnd - lineStart);
        const std::size_t eq = line.find(u'=');
        // The search starts after the first '=', so the line's own key is not matched. A line with
        // no '=' is searched whole.
        const std::u16string_view text = eq == std::u16string_view::npos ? line : line.substr(eq + 1);
        for (const auto& key : keys) {
            if (text.find(key) != std::u16string_view::npos) {
                problems.push_back("the text of \"" + WideToUtf8(line.substr(0, eq + 1)) + "\" holds "
                                   + WideToUtf8(key));
            }
        }
        // Steps over the CR LF. On a last line that has no CR LF, lineEnd equals the size, so
        // lineStart moves past the end and the loop stops.
        lineStart = lineEnd + 2;
    }
    return problems;
}

std::vector<std::pair<std::u16string, std::u16string>> ParseLangSource(std::string_view utf8)
{
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string_view line = utf8.substr(start, end - start);
        // Dropping a trailing CR makes LF and CR LF source files parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Because the loop stops when start reaches the size, a file that ends with a newline
        // yields no empty last entry. A blank line in the middle still yields one.
        start = end + 1;
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        // A key needs one or more leading digits followed directly by '='. For example, "113=c"
        // gives the key "113=" and the text "c", while "=x", "abc" and "12" each give an empty key
        // with the whole line as text.
        if (digits == 0 || digits == line.size() || line[digits] != '=') {
            lines.emplace_back(u"", Utf8ToWide(line));
            continue;
        }
        lines.emplace_back(Utf8ToWide(line.substr(0, digits + 1)), Utf8ToWide(line.substr(digits + 1)));
    }
    return lines;
}

}  // namespace langtest
