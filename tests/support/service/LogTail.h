/*
 * Remembers the size of the current log file when it is constructed, and later returns only the
 * bytes written past that point.
 */
#pragma once
// Reads what the program logged since the object was made (the day's log file).
#include <filesystem>
#include <string>

#include "core/WriteLog.h"
#include "platform/FileContent.h"

class LogTail {
public:
    LogTail() : m_path(CurrentLogFilePath())
    {
        std::error_code ec;
        // A missing file counts as size 0, so everything written once it appears is returned.
        m_start = std::filesystem::exists(m_path, ec) ? std::filesystem::file_size(m_path, ec) : 0;
    }

    std::string Text() const
    {
        const auto text = ReadFileContent(m_path);
        // Empty when the file cannot be read or has not grown past the start.
        return text && text->size() > m_start ? text->substr(m_start) : std::string();
    }

    bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

    std::size_t Count(const std::string& needle) const
    {
        const std::string text = Text();
        std::size_t count = 0;
        // Each search resumes after the previous match, so overlaps count once: "aaa" holds "aa"
        // once.
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }

private:
    std::filesystem::path m_path;
    std::uintmax_t m_start = 0;
};
