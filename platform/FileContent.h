#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The whole content of a file as bytes; std::nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileContent(const std::filesystem::path& path);

// A file from outside, read with care: opened without following a link and without blocking
// (a pipe or a device in its place never holds the caller up), read only when it is a regular
// file of at most `maxBytes`. std::nullopt otherwise, with the reason in `why` when given.
std::optional<std::string> ReadRegularFileBounded(const std::filesystem::path& path, std::size_t maxBytes,
                                                  std::string* why = nullptr);
