#pragma once
// What the main window does each time it is shown, and the two Refresh commands: sign in
// again when the sign-in is too old, renew the token when its lifetime has passed, then start
// the credential synchronisation.
#include "credentials/MainWindowAccess.h"

// CKestrumManagerDlg::OnShowWindow after the base class: the first display checks the session
// and starts the synchronisation; later displays only reload the settings and set the title.
void CheckSessionOnShow(MainWindowAccess& mainWindow, bool show);

// CKestrumManagerDlg::OnRefresh: renews the token when due, then synchronises.
void RefreshFromMainWindow(MainWindowAccess& mainWindow);

// CListCertView::OnRefresh: the same on the page's own copy, reloaded first.
void RefreshFromCertPage(SessionOwner& page);

// The relaunch after a language change (with the kTextRestarting notice) or a logout: the window
// destroyed and the quit posted, then the new instance; kErrorRestartFailed when it cannot start.
void RelaunchProgram(MainWindowAccess& mainWindow, bool showNotice);
