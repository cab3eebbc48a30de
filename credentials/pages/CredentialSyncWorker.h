#pragma once
// The credential synchronisation worker of one window (the main window or the credential
// page): one run at a time, and the window stops a run still going before it goes, so the
// worker never reaches a window that is gone. Declare it after everything the run touches, so
// that it is destroyed first.
#include "credentials/CredentialSync.h"
#include "platform/ui/OwnedThread.h"

#include <pplx/pplxtasks.h>

class CredentialSyncWorker {
public:
    CredentialSyncWorker() = default;
    // Stops a run still going.
    ~CredentialSyncWorker();
    CredentialSyncWorker(const CredentialSyncWorker&) = delete;
    CredentialSyncWorker& operator=(const CredentialSyncWorker&) = delete;

    // Starts a run for `owner` (GUI thread); a run still going finishes first, since two runs
    // on the same settings copy would mix.
    void Start(CredentialSyncOwner& owner, SyncOwnerKind kind);
    // Waits until the current run, if any, has ended. On the GUI thread the wait serves the
    // calls the run hands to it.
    void Wait();
    // For an owner that is going: cancels the current run's pending service call, so that the
    // run ends at once and quietly, and waits for it. A reply held back for minutes does not
    // hold up the end of the program.
    void Stop();

private:
    pplx::cancellation_token_source m_cancel;  // of the current run
    kestrum::ui::OwnedThread m_thread;
};
