/*
 * Runs the forgotten-password flow on the caller's thread: a channel sign-in for an access token,
 * a request that has a one-time code sent to the user, then a loop of code-and-new-password
 * confirmations tied to that request's ID. A step that gets no reply ends the flow with nothing
 * more shown here. A refused step shows its error and ends the flow, except a wrong code or
 * password, which asks again. An exception from any step is logged and shown as the service being
 * unreachable.
 */
#include "signin/ResetPasswordThread.h"

#include <exception>

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/LangTextFormat.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "service/ChannelAuthorization.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"
#include "signin/SignInMessages.h"

namespace {

void ResetPassword(LoginView& view, const pplx::cancellation_token& cancellation)
{
    // The dialog's copy as it stands: this flow writes nothing.
    const ConfigData settings = view.Settings();
    const int lang = settings.langId;
    const std::u16string user = view.User();
    // A negative index is raised to 0 before it is made unsigned, so it never wraps to a huge
    // value.
    const std::u16string userType = UserTypeName(static_cast<unsigned>(std::max(0, view.UserTypeIndex())));
    ServiceCallOptions options;
    options.cancellation = cancellation;

    // The relying party's own sign-in gives the token of the two reset requests.
    RestClientContext context = MakeRestClientContext(settings);
    context.channelAuthorization = BuildChannelAuthorization(settings);
    context.user = user;
    context.userType = userType;
    context.clientInfo.macAddr = Utf8ToWide(GetPrimaryMacAddress());
    ServiceCallResult call = CallService(ServiceOperation::ChannelLogin, settings, context, options);
    // Without a reply the flow stops here and shows nothing further.
    if (!call.HasReply())
        return;
    if (call.response.error != service_error::kSuccess) {
        ReportServiceError(lang, call.response);
        return;
    }
    const std::u16string accessToken = call.response.accessToken;

    // Each later request is built afresh from the settings with the sign-in's token, so nothing
    // set on one request, such as the mail texts or the entered values, carries into the next.
    auto resetContext = [&] {
        RestClientContext c = MakeRestClientContext(settings);
        c.accessToken = accessToken;
        c.tokenType = settings.restAPI.tokenType;
        c.user = user;
        c.userType = userType;
        return c;
    };

    RestClientContext request = resetContext();
    request.notificationSubject = GetLangText(lang, kTextCodeMailSubject);
    request.notificationTemplate = GetLangText(lang, kTextCodeMailBody);
    call = CallService(ServiceOperation::ResetPasswordRequest, settings, request, options);
    if (!call.HasReply())
        return;
    if (call.response.error != service_error::kSuccess) {
        // A lockout gets the sign-in message with its lockout time; any other code gets the
        // general service report.
        if (IsLockoutError(call.response.error))
            ReportSignInError(lang, call.response);
        else
            ReportServiceError(lang, call.response);
        return;
    }
    const std::u16string requestID = call.response.responseID;
    ShowLangMessage(lang, kTextCodeSent, kCaptionSuccess, MB_ICONINFORMATION);

    for (;;) {
        // When the entry dialog gives nothing, the flow ends, although the code has already been
        // sent.
        const auto entry = view.RunResetEntry();
        if (!entry)
            return;
        RestClientContext confirm = resetContext();
        confirm.oldPassword = entry->first;
        confirm.newPassword = entry->second;
        // Every confirmation carries the ID of the one reset request, so a retry after a wrong
        // code reuses the code already sent.
        confirm.requestID = requestID;
        call = CallService(ServiceOperation::ResetPasswordConfirm, settings, confirm, options);
        if (!call.HasReply())
            return;
        const RestResponse& reply = call.response;
        switch (reply.error) {
        case service_error::kSuccess:
            ShowLangMessage(lang, kTextPasswordChanged, kCaptionSuccess, MB_ICONINFORMATION);
            return;
        case service_error::kWrongPasswordOrCode:
            AppMessageBox(LangTextWithNumbers(lang, kErrorWrongPasswordOrCode, {reply.remainingCounter}),
                          GetLangText(lang, kCaptionError), MB_ICONWARNING);
            // Asks again, after showing the number of attempts the service says are left.
            continue;
        case service_error::kWrongPassphraseOrCode: {
            const std::string description = WideToUtf8(reply.errorDescription);
            // Only this case logs the service's description before asking again.
            WriteLog("Error: %i. Message: %s\n", reply.error, description.c_str());
            AppMessageBox(LangTextWithNumbers(lang, kErrorWrongCode, {reply.remainingCounter}),
                          GetLangText(lang, kCaptionError), MB_ICONERROR);
            continue;
        }
        default:
            if (IsLockoutError(reply.error))
                ReportSignInError(lang, reply);
            else
                ReportServiceError(lang, reply);
            return;
        }
    }
}

}  // namespace

void ResetPasswordThread(const std::shared_ptr<LoginView>& view, const pplx::cancellation_token& cancellation)
{
    if (!view)
        return;
    // English until the settings are read, so an exception from Settings itself is still shown in
    // some language.
    int lang = kLangEnglish;
    try {
        lang = view->Settings().langId;
        ResetPassword(*view, cancellation);
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
        ShowLangMessage(lang, kErrorServiceUnreachable, kCaptionError, MB_ICONERROR);
    }
}
