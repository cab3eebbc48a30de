#pragma once
// The sign-in time stamp: local time as 14 digits, YYYYMMDDhhmmss.
#include <cstdint>
#include <string>

// Local time now as "%Y%m%d%H%M%S".
std::string GetTimestampString();

// Seconds since 1970 of a 14-character local time stamp. A text of any other length gives the
// current time; a field that does not start with a digit counts as 0; out-of-range fields are
// normalised by the calendar conversion; a time it cannot represent gives -1.
std::int64_t ParseTimestampString(const std::u16string& text);
