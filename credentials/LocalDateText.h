#pragma once
// The date texts the credential list shows, in the local time zone and in the interface
// language (1066 Vietnamese, anything else English) whatever locale the process runs in:
// English "%B %d, %Y" ("March 05, 2027"), Vietnamese day, month and year ("05 tháng 3, 2027").
#include <ctime>
#include <string>

// Empty when the time has no local date; dates before 1900 show as the start of 1970, as the
// calendar type they pass through cannot hold them.
std::u16string FormatLocalDateText(std::time_t instant, int langId);
