#pragma once
#include <string_view>

// Compares two dotted versions of at most four numeric parts (empty parts between dots are
// skipped, missing trailing parts are 0). Returns 1 when the second is newer, -1 when it is
// older, 0 when equal; -21 when the first is malformed (checked first), -22 when the second is.
int CompareVersionStrings(std::string_view first, std::string_view second);
