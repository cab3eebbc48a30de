#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The whole content of a file as bytes; std::nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileContent(const std::filesystem::path& path);
