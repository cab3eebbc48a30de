/*
 * Notes the size of the day's log file when the object is made, and later returns only what was
 * appended after that point, so a test can find or count the lines it caused. Text rereads the
 * whole file on each call, and Contains and Count build on it.
 */
#pragma once
// Reads what the program logged since the object was made (the day's log file).
#include <filesystem>
#include <string>

#include "core/WriteLog.h"
#include "platform/FileContent.h"

class LogTail {
public:
    LogTail() : path_(CurrentLogFilePath())
    {
        std::error_code ec;
        start_ = std::filesystem::exists(path_, ec) ? std::filesystem::file_size(path_, ec) : 0;
    }

    std::string Text() const
    {
        const auto text = ReadFileContent(path_);
        // If the file is missing, or no longer than it was at the start, the result is empty.
        return text && text->size() > start_ ? text->substr(start_) : std::string();
    }

    bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

    std::size_t Count(const std::string& needle) const
    {
        const std::string text = Text();
        std::size_t count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }

private:
    std::filesystem::path path_;
    std::uintmax_t start_ = 0;
};
