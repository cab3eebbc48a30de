#pragma once
// The messages the sign-in flows show: language texts, and the service's own error codes turned
// into the texts the user reads.
#include <string>
#include <string_view>

#include "service/RestResponse.h"

// AppMessageBox with the text and the caption looked up in the language `langId`.
int ShowLangMessage(int langId, std::u16string_view textKey, std::u16string_view captionKey, unsigned style);

// Text from the service, shown literally under kCaptionError with the error icon.
void ShowServiceText(int langId, const std::u16string& text);

// A refused sign-in: kWrongPasswordOrCode shows kErrorWrongPassword with the attempts left, a lockout shows
// kErrorLockedOut with the lockout time (warning icon); any other code is logged and its description
// shown under kCaptionError.
void ReportSignInError(int langId, const RestResponse& response);
