#pragma once
// The messages the sign-in flows show: language texts with their numbers filled in, and the
// service's own error codes turned into the texts the user reads.
#include <initializer_list>
#include <string>
#include <string_view>

#include "service/RestResponse.h"

// The text of `key` with each "%d" (or "%i") replaced by the next number, in order.
std::u16string FormatLangText(int langId, std::u16string_view key, std::initializer_list<long long> numbers);

// AppMessageBox with the text and the caption looked up in the language `langId`.
int ShowLangMessage(int langId, std::u16string_view textKey, std::u16string_view captionKey, unsigned style);

// Text from the service, shown literally under kCaptionError with the error icon.
void ShowServiceText(int langId, const std::u16string& text);

// A refused sign-in: 3000 shows kErrorWrongPassword with the attempts left, 1005, 3002 and 3011 show
// kErrorLockedOut with the lockout time (warning icon); any other code is logged and its description
// shown under kCaptionError.
void ReportSignInError(int langId, const RestResponse& response);
