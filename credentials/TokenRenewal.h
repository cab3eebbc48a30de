#pragma once
// The access-token renewal: the stored refresh token buys a new access token.
#include "credentials/MainWindowAccess.h"

// The main window's form: on the window's settings copy (reloaded by the caller). A failure
// has shown its message and ended the main dialog; a service error also marks that the next
// start must sign in. True when the new token is stored.
bool RenewAccessToken(MainWindowAccess& mainWindow);

// The credential page's form: on the page's own copy, which is reloaded from the file only
// after a successful reply. A failure ends the page, never touching requireLogin.
bool RenewPageAccessToken(SessionOwner& page);
