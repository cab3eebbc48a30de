#include "platform/FileContent.h"

#include <fstream>
#include <sstream>

std::optional<std::string> ReadFileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(content).str();
}
