/*
 * Implements the account flows as free functions. The settings savers each load the file into a
 * fresh ConfigData, change only their own fields and save, so a page's older copy is never written
 * back. The service flows build a RestClientContext with the stored bearer token, call CallService
 * and turn the reply's error code into a message box and an AccountCallResult. The local checks
 * return the localized text of the first rule that fails, in a fixed order.
 */
#include "mainwindow/AccountFlows.h"

#include "core/AppMessageBox.h"
#include "core/InputChecks.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextKeys.h"
#include "core/Timestamp.h"
#include "core/WriteLog.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

#include <array>

namespace {

// Minutes per list position: 1440 is one day (24 × 60), so positions 1 to 6 are 1, 7, 30, 90, 180
// and 365 days; position 0 stores 0 and the last stores -1, in the order of the lifetime list the
// password page builds.
constexpr std::array<std::int32_t, kLifetimeChoices> kLifetimeMinutes = {0,      1440,   10080,  43200,
                                                                         129600, 259200, 525600, -1};

std::u16string Lang(int langId, std::u16string_view key)
{
    return GetLangText(langId, key);
}

void Show(int langId, std::u16string_view textKey, std::u16string_view captionKey, unsigned icon)
{
    AppMessageBox(Lang(langId, textKey), Lang(langId, captionKey), icon);
}

// Fills the text's number placeholder with `number` (tries left or a lockout duration), with the
// error caption and exclamation icon in every case.
void ShowCounted(int langId, std::u16string_view textKey, long long number)
{
    AppMessageBox(FormatLangNumbers(Lang(langId, textKey), {number}), Lang(langId, kCaptionError), MB_ICONEXCLAMATION);
}

// The context every account call fills: language, relying party and the bearer token.
RestClientContext AccountContext(const ConfigData& config)
{
    // The stored token is added on top of the shared context, so each account call is sent as the
    // signed-in owner.
    RestClientContext context = MakeRestClientContext(config);
    context.accessToken = config.restAPI.accessToken;
    context.tokenType = config.restAPI.tokenType;
    return context;
}

ServiceCallOptions Options(const char* tag)
{
    ServiceCallOptions options;
    options.logTag = tag;
    return options;
}

}  // namespace

int LanguagePosition(int langId)
{
    // Every id other than Vietnamese, unknown ones included, maps to position 0, the English
    // entry.
    return langId == kLangVietnamese ? 1 : 0;
}
int LanguageIdForPosition(int position)
{
    return position == 1 ? kLangVietnamese : kLangEnglish;
}

bool SaveLanguageChoice(int langId)
{
    ConfigData config;
    config.LoadFromFile();
    config.langId = langId;
    return config.Save();
}

std::int32_t LifetimeMinutesForPosition(int position)
{
    // Out-of-range positions, such as -1 from a list with no selection, store 0 instead of
    // indexing past the array.
    if (position < 0 || position >= kLifetimeChoices)
        return 0;
    return kLifetimeMinutes[static_cast<size_t>(position)];
}

int LifetimeToComboIndex(std::int32_t minutes)
{
    // Linear search over the table; a stored value not in it (say 60) selects position 0.
    for (int i = 0; i < kLifetimeChoices; ++i)
        if (kLifetimeMinutes[static_cast<size_t>(i)] == minutes)
            return i;
    return 0;
}

bool SaveRememberLogin(bool remember)
{
    ConfigData config;
    config.LoadFromFile();
    // The two flags are kept opposite: remembering the sign-in clears the demand to sign in again,
    // and the reverse.
    config.cache.owner_cacheEnable = remember;
    config.cache.requireLogin = !remember;
    return config.Save();
}

bool SaveLifetimeChoice(int position)
{
    ConfigData config;
    config.LoadFromFile();
    // Choosing a lifetime clears the sign-in demand; the remember flag itself is left as stored.
    config.cache.requireLogin = false;
    config.cache.owner_timeCache = LifetimeMinutesForPosition(position);
    return config.Save();
}

std::optional<std::u16string> CheckPasswordChange(int langId, const std::u16string& oldPassword,
                                                  const std::u16string& newPassword, const std::u16string& confirmation)
{
    // Sizes count UTF-16 code units, so 8 to 32 inclusive passes; the same bounds fill the shared
    // length message.
    const auto badLength = [](const std::u16string& s) { return s.size() < 8 || s.size() > 32; };
    const std::u16string lengthText = FormatLangNumbers(Lang(langId, kErrorPasswordLength), {8, 32});
    if (oldPassword.empty())
        return Lang(langId, kErrorEnterCurrentPassword);
    if (badLength(oldPassword))
        return lengthText;
    if (newPassword.empty())
        return Lang(langId, kErrorEnterNewPassword);
    // Tested before the confirmation and the new password's length, so a short new password equal
    // to the old one gets the unchanged message.
    if (newPassword == oldPassword)
        return Lang(langId, kErrorPasswordUnchanged);
    if (confirmation.empty())
        return Lang(langId, kErrorConfirmNewPassword);
    if (confirmation != newPassword)
        return Lang(langId, kErrorPasswordMismatch);
    if (badLength(newPassword))
        return lengthText;
    return std::nullopt;
}

bool IsAccessTokenDue(const ConfigData& config, std::int64_t nowSeconds)
{
    // A negative result is taken as unreadable; a time after `nowSeconds` is refused too, so the
    // age is never negative.
    const std::int64_t signedIn = ParseTimestampString(config.restAPI.loginedTime);
    if (signedIn < 0 || signedIn > nowSeconds)
        return true;  // unreadable or in the future
    const std::int64_t difTime = nowSeconds - signedIn;
    WriteLog("difTime: %.f\n", static_cast<double>(difTime));
    // Example: signed in at 1000, now 4600 and a lifetime of 3600 give an age of 3600, which is
    // due because the test is inclusive.
    return difTime >= static_cast<std::int64_t>(config.restAPI.lifeTime);
}

AccountCallResult ChangeAccountPassword(const ConfigData& config, const std::u16string& oldPassword,
                                        const std::u16string& newPassword, const std::function<void()>& changed)
{
    RestClientContext context = AccountContext(config);
    context.oldPassword = oldPassword;
    context.newPassword = newPassword;
    const ServiceCallResult result =
        CallService(ServiceOperation::ChangePassword, config, context, Options("changePw"));
    if (!result.HasReply())
        return AccountCallResult::NoReply;
    const int langId = config.langId;
    switch (result.response.error) {
    case service_error::kSuccess:
        // The callback runs before the success box, so the page's fields are already empty while
        // the box is shown.
        if (changed)
            changed();
        Show(langId, kTextPasswordChanged, kCaptionSuccess, MB_ICONINFORMATION);
        return AccountCallResult::Done;
    case service_error::kWrongPasswordOrCode:
        ShowCounted(langId, kErrorWrongPasswordOrCode, result.response.remainingCounter);
        break;
    case service_error::kCredentialLocked:
    case service_error::kAccountLocked:  // not kAccountCodeLocked: shown as any other code
        ShowCounted(langId, kErrorLockedOut, result.response.tempLockoutDuration);
        break;
    // Every other code goes to the shared service error report and the call ends as Refused.
    default: ReportServiceError(langId, result.response);
    }
    return AccountCallResult::Refused;
}

std::optional<std::u16string> CheckNewEmail(int langId, const std::u16string& newEmail)
{
    if (newEmail.empty())
        return Lang(langId, kErrorEnterNewEmail);
    if (!IsValidEmail(newEmail))
        return Lang(langId, kErrorInvalidEmail);
    return std::nullopt;
}

AccountCallResult RequestEmailChange(const ConfigData& config, const std::u16string& newEmail,
                                     std::u16string& requestId)
{
    const int langId = config.langId;
    RestClientContext context = AccountContext(config);
    context.newEmail = newEmail;
    context.notificationSubject = Lang(langId, kTextCodeMailSubject);
    context.notificationTemplate = Lang(langId, kTextCodeMailBody);
    const ServiceCallResult result =
        CallService(ServiceOperation::ChangeEmailStep1, config, context, Options("ChangeEmail_Step1"));
    if (!result.HasReply())
        return AccountCallResult::NoReply;
    // Lockout codes are caught before the switch, so each of them shows the duration instead of
    // the generic report.
    if (IsLockoutError(result.response.error)) {
        ShowCounted(langId, kErrorLockedOut, result.response.tempLockoutDuration);
        return AccountCallResult::Refused;
    }
    switch (result.response.error) {
    case service_error::kSuccess:
        // `requestId` is written only on success, so a failed resend keeps the identifier of the
        // last codes sent.
        requestId = result.response.responseID;
        Show(langId, kTextEmailCodesSent, kCaptionSuccess, MB_ICONINFORMATION);
        return AccountCallResult::Done;
    default: ReportServiceError(langId, result.response);
    }
    return AccountCallResult::Refused;
}

AccountCallResult ConfirmEmailChange(const ConfigData& config, const std::u16string& requestId,
                                     const std::u16string& otpOld, const std::u16string& otpNew,
                                     const std::u16string& newEmail, const std::function<void()>& changed)
{
    const int langId = config.langId;
    RestClientContext context = AccountContext(config);
    context.requestID = requestId;
    context.otpOldEmail = otpOld;
    context.otpNewEmail = otpNew;
    const ServiceCallResult result =
        CallService(ServiceOperation::ChangeEmailStep2, config, context, Options("ChangeEmail_Step2"));
    if (!result.HasReply())
        return AccountCallResult::NoReply;
    if (IsLockoutError(result.response.error)) {
        ShowCounted(langId, kErrorLockedOut, result.response.tempLockoutDuration);
        return AccountCallResult::Refused;
    }
    switch (result.response.error) {
    case service_error::kSuccess:
        // With no new address the confirmation is only told; the settings file is not written.
        if (newEmail.empty()) {
            Show(langId, kTextRequestCompleted, kCaptionSuccess, MB_ICONINFORMATION);
        } else {
            // A fresh copy is read before `changed` runs and saved after it, so only the owner
            // e-mail differs from the file; the caller's `config` is not updated here.
            ConfigData stored;
            stored.LoadFromFile();
            if (changed)
                changed();
            stored.restAPI.owner_email = newEmail;
            stored.Save();
            Show(langId, kTextEmailChanged, kCaptionSuccess, MB_ICONINFORMATION);
        }
        return AccountCallResult::Done;
    case service_error::kWrongPasswordOrCode:
        ShowCounted(langId, kErrorWrongCode, result.response.remainingCounter);
        break;
    default: ReportServiceError(langId, result.response);
    }
    return AccountCallResult::Refused;
}
