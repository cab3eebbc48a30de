#pragma once
// Logout: after a confirmation, revoke the refresh token at the service, sign out locally and
// relaunch the program, whose start-up clean-up then removes the provider's certificates.
#include "credentials/MainWindowAccess.h"

// CKestrumManagerDlg::OnLogout.
void Logout(MainWindowAccess& mainWindow);
