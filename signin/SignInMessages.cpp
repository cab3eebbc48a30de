/*
 * Turns language keys and service replies into message boxes; ReportSignInError picks by error
 * code, formatting wrong-password and lockout replies with their counters and passing the rest to
 * ReportServiceError.
 */
#include "signin/SignInMessages.h"

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

int ShowLangMessage(int langId, std::u16string_view textKey, std::u16string_view captionKey, unsigned style)
{
    return AppMessageBox(GetLangText(langId, textKey), GetLangText(langId, captionKey), style);
}

void ShowServiceText(int langId, const std::u16string& text)
{
    // The service's text is HTML-escaped before it is shown.
    AppMessageBox(EscapeHtmlText(text), GetLangText(langId, kCaptionError), MB_ICONERROR);
}

void ReportSignInError(int langId, const RestResponse& response)
{
    // Wrong-password is tested first, so it never reaches the lockout test.
    if (response.error == service_error::kWrongPasswordOrCode) {
        AppMessageBox(LangTextWithNumbers(langId, kErrorWrongPassword, {response.remainingCounter}),
                      GetLangText(langId, kCaptionError), MB_ICONWARNING);
    } else if (IsLockoutError(response.error)) {
        AppMessageBox(LangTextWithNumbers(langId, kErrorLockedOut, {response.tempLockoutDuration}),
                      GetLangText(langId, kCaptionError), MB_ICONWARNING);
    } else {
        ReportServiceError(langId, response);
    }
}
