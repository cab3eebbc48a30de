#pragma once
#include <string>

// The name of the account the process runs as (effective user), in UTF-8; the empty text when
// the system cannot tell. It names the day's log file.
std::string GetWindowsUserName();
