#pragma once
// Reads what the program logged since the object was made (the day's log file).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/WriteLog.h"

class LogTail {
public:
    LogTail() : path_(CurrentLogFilePath())
    {
        std::error_code ec;
        start_ = std::filesystem::exists(path_, ec) ? std::filesystem::file_size(path_, ec) : 0;
    }

    std::string Text() const
    {
        std::ifstream in(path_, std::ios::binary);
        if (!in)
            return {};
        in.seekg(static_cast<std::streamoff>(start_));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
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
