#pragma once
// The date texts the credential list shows and stores: "%B %d, %Y" of the local time zone in
// the C locale, with English month names whatever the interface language or the locale the
// process runs in ("March 05, 2027").
#include <ctime>
#include <string>

// Empty when the time has no local date; dates before 1900 show as the start of 1970, as the
// calendar type they pass through cannot hold them.
std::u16string FormatLocalDateText(std::time_t instant);
