#pragma once
#include "core/TripleDes.h"

#include <optional>
#include <string_view>

// A key pair of the installation, from two values of the machine configuration. When either is
// missing or not 8 characters long: std::nullopt and a log line naming the pair (`what`).
std::optional<DesKeyPair> InstallationKeyPair(std::string_view key1Name, std::string_view key2Name, const char* what);
