#include "credentials/SessionCheck.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "core/WaitNotice.h"
#include "credentials/SessionAge.h"
#include "credentials/TokenRenewal.h"

namespace {

constexpr int kLoginSignedIn = 1;
constexpr int kLoginLanguageChanged = 4;

// The sign-in of the first display; false when the handler stops (the program ends).
bool SignInAgain(MainWindowAccess& mainWindow)
{
    mainWindow.RemoveTrayIcon();
    const int result = mainWindow.RunLoginDialog();
    if (result == kLoginLanguageChanged) {
        RelaunchProgram(mainWindow, true);
        return false;
    }
    // Only a completed sign-in goes on: a dialog that could not run is no sign-in.
    if (result != kLoginSignedIn) {
        mainWindow.EndDialog(2);
        return false;
    }
    mainWindow.Config().LoadFromFile();
    mainWindow.AddTrayIcon();
    return true;
}

void SetTitle(MainWindowAccess& mainWindow)
{
    const ConfigData& settings = mainWindow.Config();
    mainWindow.SetWindowTitle(GetLangText(settings.langId, kTextProductName) + u" | "
                              + settings.restAPI.owner_fullname);
}

}  // namespace

void RelaunchProgram(MainWindowAccess& mainWindow, bool showNotice)
{
    const int langId = mainWindow.Config().langId;
    {
        std::unique_ptr<WaitNotice> notice;
        if (showNotice) {
            const std::u16string text = GetLangText(langId, kTextRestarting);
            notice = ShowWaitNotice(text, text);
            PumpPendingMessages();
        }
        mainWindow.DestroyWindowAndQuit();
    }
    if (!mainWindow.RestartApplication())
        mainWindow.ShowPlainMessage(GetLangText(langId, kErrorRestartFailed), GetLangText(langId, kCaptionError),
                                    MB_ICONEXCLAMATION);
}

void CheckSessionOnShow(MainWindowAccess& mainWindow, bool show)
{
    if (!show)
        return;
    ConfigData& settings = mainWindow.Config();
    settings.LoadFromFile();
    if (!mainWindow.FirstShowDone()) {
        if (settings.cache.requireLogin) {
            if (!SignInAgain(mainWindow))
                return;
        } else {
            const double age = SessionAgeSeconds(settings);
            if (SignInExpired(settings, age)) {
                if (!SignInAgain(mainWindow))
                    return;
            } else if (AccessTokenExpired(settings, age)) {
                if (!RenewAccessToken(mainWindow))
                    return;
            }
        }
    }
    SetTitle(mainWindow);
    if (!mainWindow.FirstShowDone()) {
        mainWindow.StartCredentialSync();
        mainWindow.SetFirstShowDone();
    }
}

void RefreshFromMainWindow(MainWindowAccess& mainWindow)
{
    ConfigData& settings = mainWindow.Config();
    settings.LoadFromFile();
    if (AccessTokenExpired(settings, SessionAgeSeconds(settings)) && !RenewAccessToken(mainWindow))
        return;
    mainWindow.StartCredentialSync();
}

void RefreshFromCertPage(SessionOwner& page)
{
    // The session checked (and renewed when due) is the one the user is signed in with, which the
    // settings file holds: the page's copy may date from before a sign-in.
    page.Config().LoadFromFile();
    if (AccessTokenExpired(page.Config(), SessionAgeSeconds(page.Config())) && !RenewPageAccessToken(page))
        return;
    page.Config().LoadFromFile();
    page.StartCredentialSync();
}
