#include "signin/SignInMessages.h"

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

std::u16string FormatLangText(int langId, std::u16string_view key, std::initializer_list<long long> numbers)
{
    const std::u16string text = GetLangText(langId, key);
    std::u16string out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'd' || text[i + 1] == u'i')
            && next != numbers.end()) {
            for (char c : std::to_string(*next++))
                out.push_back(static_cast<char16_t>(c));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

int ShowLangMessage(int langId, std::u16string_view textKey, std::u16string_view captionKey, unsigned style)
{
    return AppMessageBox(GetLangText(langId, textKey), GetLangText(langId, captionKey), style);
}

void ShowServiceText(int langId, const std::u16string& text)
{
    AppMessageBox(EscapeHtmlText(text), GetLangText(langId, kCaptionError), MB_ICONERROR);
}

void ReportSignInError(int langId, const RestResponse& response)
{
    if (response.error == 3000) {
        AppMessageBox(FormatLangText(langId, kErrorWrongPassword, {response.remainingCounter}),
                      GetLangText(langId, kCaptionError), MB_ICONWARNING);
    } else if (IsLockoutError(response.error)) {
        AppMessageBox(FormatLangText(langId, kErrorLockedOut, {response.tempLockoutDuration}),
                      GetLangText(langId, kCaptionError), MB_ICONWARNING);
    } else {
        ReportServiceError(langId, response);
    }
}
