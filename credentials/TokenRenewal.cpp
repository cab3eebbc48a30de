/*
 * Renews the access token with the stored refresh token. Renew makes the service call with failure
 * display turned off and sorts the outcome into three cases. A missing reply, or a successful
 * reply without a token, shows an error and ends the owner's dialog inside Renew. A service error
 * is reported through ReportServiceError and left to the caller, and the two public forms differ
 * only in how they handle it. Only a stored token returns true.
 */
#include "credentials/TokenRenewal.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/Timestamp.h"
#include "core/WriteLog.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

namespace {

enum class Renewal {
    Stored,
    Failed,
    ServiceError
};

Renewal Renew(SessionOwner& owner, bool reloadBeforeStoring)
{
    ConfigData& settings = owner.Config();
    RestClientContext context = MakeRestClientContext(settings);
    context.refreshToken = settings.restAPI.refreshToken;
    context.clientInfo.macAddr = Utf8ToWide(GetPrimaryMacAddress());

    ServiceCallOptions options;
    options.noReplyTextKey = kErrorSessionNotRenewed;
    options.showFailure = false;
    const ServiceCallResult result = CallService(ServiceOperation::RefreshAccessToken, settings, context, options);

    // A reply without a token renews nothing: it is no reply.
    const bool noToken =
        result.HasReply() && result.response.error == service_error::kSuccess && result.response.accessToken.empty();
    // Exceptions during the call show kErrorServiceUnreachable; any other missing reply shows
    // kErrorSessionNotRenewed.
    if (!result.HasReply() || noToken) {
        if (noToken)
            WriteLog("RESTful reply without accessToken\n");
        const std::u16string key =
            result.outcome == ServiceCallOutcome::HttpException || result.outcome == ServiceCallOutcome::OtherException
                ? kErrorServiceUnreachable
                : kErrorSessionNotRenewed;
        AppMessageBox(GetLangText(settings.langId, key), GetLangText(settings.langId, kCaptionError), MB_ICONERROR);
        owner.EndDialog(2);
        return Renewal::Failed;
    }
    if (result.response.error != service_error::kSuccess) {
        ReportServiceError(settings.langId, result.response);
        return Renewal::ServiceError;
    }
    // The page reloads the file just before writing, so the new sign-in time, lifetime and token
    // are stored over the file's current settings instead of the page's older copy.
    if (reloadBeforeStoring)
        settings.LoadFromFile();
    settings.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
    settings.restAPI.lifeTime = result.response.expiresIn;
    settings.restAPI.accessToken = result.response.accessToken;
    settings.Save();
    return Renewal::Stored;
}

}  // namespace

bool RenewAccessToken(MainWindowAccess& mainWindow)
{
    switch (Renew(mainWindow, false)) {
    case Renewal::Stored: return true;
    case Renewal::ServiceError:
        // A saved requireLogin makes the next first display ask for a sign-in.
        mainWindow.Config().cache.requireLogin = true;
        mainWindow.Config().Save();
        mainWindow.EndDialog(2);
        return false;
    case Renewal::Failed: break;
    }
    return false;
}

bool RenewPageAccessToken(SessionOwner& page)
{
    switch (Renew(page, true)) {
    case Renewal::Stored: return true;
    case Renewal::ServiceError: page.EndDialog(2); return false;
    case Renewal::Failed: break;
    }
    return false;
}
