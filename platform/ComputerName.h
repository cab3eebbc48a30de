#pragma once
#include <string>

// The machine's host name as the system reports it (UTF-8); empty when it cannot be read.
std::string GetHostComputerName();
