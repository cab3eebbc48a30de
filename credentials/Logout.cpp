/*
 * Signs the user out after asking for confirmation, with the notice timer stopped while the
 * question is open. An expired access token is renewed first, so the revoke call carries a valid
 * token. The service is then asked to revoke the refresh token, and the stored session is cleared
 * before the program relaunches. A "No" answer or a call with no reply re-arms the timer and keeps
 * the session. A service error in the reply is only logged, and the sign-out still goes ahead.
 */
#include "credentials/Logout.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"
#include "credentials/SessionAge.h"
#include "credentials/SessionCheck.h"
#include "credentials/TokenRenewal.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"

namespace {

// The session leaves this computer with the logout: no token or sign-in time stays behind.
void SignOutLocally(ConfigData& settings)
{
    settings.cache.requireLogin = true;
    settings.certStorage.clear();
    settings.restAPI.accessToken.clear();
    settings.restAPI.refreshToken.clear();
    settings.restAPI.loginedTime.clear();
    // Save writes the cleared fields, so the relaunched instance starts with requireLogin set and
    // no tokens.
    settings.Save();
}

}  // namespace

void Logout(MainWindowAccess& mainWindow)
{
    mainWindow.KillNoticeTimer();
    ConfigData& settings = mainWindow.Config();
    if (AppMessageBox(GetLangText(settings.langId, kAskSignOut), GetLangText(settings.langId, kCaptionConfirm),
                      MB_YESNO | MB_ICONQUESTION)
        != IDYES) {
        mainWindow.RestartTimer();
        return;
    }
    settings.LoadFromFile();
    // A failed renewal has already shown its message and ended the main dialog, so nothing else is
    // done.
    if (AccessTokenExpired(settings, SessionAgeSeconds(settings)) && !RenewAccessToken(mainWindow))
        return;

    RestClientContext context = MakeRestClientContext(settings);
    context.accessToken = settings.restAPI.accessToken;
    context.tokenType = settings.restAPI.tokenType;
    context.revokeToken = settings.restAPI.refreshToken;
    context.revokeTokenType = 1;
    ServiceCallOptions options;
    options.showFailure = false;
    const ServiceCallResult result = CallService(ServiceOperation::Revoke, settings, context, options);
    if (!result.HasReply()) {
        mainWindow.RestartTimer();
        AppMessageBox(GetLangText(settings.langId, kErrorSignOutFailed), GetLangText(settings.langId, kCaptionError),
                      MB_ICONERROR);
        return;
    }
    if (result.response.error != service_error::kSuccess) {
        const std::string description = WideToUtf8(result.response.errorDescription);
        WriteLog("Logout Error: %i. Message: %s\n", result.response.error, description.c_str());
    }
    mainWindow.RemoveTrayIcon();
    SignOutLocally(settings);
    RelaunchProgram(mainWindow, false);
}
