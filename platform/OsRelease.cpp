/*
 * Derives the system's display name from os-release text. OsNameFromOsRelease splits the text into
 * trimmed lines and keeps the KEY=value pairs, with Unquote removing a matching pair of quotes. It
 * then picks PRETTY_NAME, or else NAME and VERSION_ID. GetOsDisplayName reads one file, or tries
 * the two usual locations in turn.
 */
#include "platform/OsRelease.h"

#include <map>

#include "platform/FileContent.h"

namespace {

std::string Unquote(std::string_view value)
{
    // A value is unquoted only when it opens and closes with the same quote; a lone or mismatched
    // quote is kept as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // Inside double quotes a backslash is dropped and the next character kept as it is:
            // "a\"b" gives a"b. A trailing backslash stays, and single quotes keep every
            // backslash.
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
                ++i;
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string OsNameFromOsRelease(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> values;
    size_t start = 0;
    // The <= lets the text after the last newline be read as a final line, even when it is empty;
    // start then passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // A later line for the same key replaces an earlier one; a line like "=x" is stored under
        // the empty key, which is never read.
        values[Trim(std::string_view(line).substr(0, eq))] = Unquote(Trim(std::string_view(line).substr(eq + 1)));
    }
    if (auto it = values.find("PRETTY_NAME"); it != values.end() && !it->second.empty())
        return it->second;
    std::string name;
    if (auto it = values.find("NAME"); it != values.end())
        name = it->second;
    // VERSION_ID is added after a space, or alone when NAME is missing or empty: NAME=A with
    // VERSION_ID=1 gives "A 1".
    if (auto it = values.find("VERSION_ID"); it != values.end() && !it->second.empty())
        name += name.empty() ? it->second : " " + it->second;
    return name;
}

std::string GetOsDisplayName(const std::filesystem::path& osReleaseFile)
{
    const auto text = ReadFileContent(osReleaseFile);
    return text ? OsNameFromOsRelease(*text) : std::string();
}

std::string GetOsDisplayName()
{
    // An empty result, from a file that cannot be read or names nothing, moves on to the next
    // file.
    for (const char* candidate : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string name = GetOsDisplayName(candidate);
        if (!name.empty())
            return name;
    }
    return "Linux";
}
