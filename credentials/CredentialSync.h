#pragma once
// The credential synchronisation: the stored credentials and the certificate stores brought in
// line with the credentials the service lists for the signed-in user.
//
// The worker works on its own copy of the owner's settings and hands the result back whole
// (settings copies travel between threads by value); the owner's copy is only ever touched
// through the owner's members, which the windows run on the GUI thread.
#include "core/ConfigData.h"
#include "credentials/SystemCertificateStores.h"
#include "service/RestResponse.h"
#include "service/ServiceClient.h"

#include <pplx/pplxtasks.h>

#include <string>

// The window a synchronisation works for: the main window or the credential page.
class CredentialSyncOwner {
public:
    virtual ~CredentialSyncOwner() = default;
    // A copy of the owner's settings.
    virtual ConfigData SettingsCopy() = 0;
    // The owner's settings become these.
    virtual void StoreSettings(const ConfigData& settings) = 0;
    // Rebuilds the credential page's list (the main window first hands its settings to the page).
    virtual void FillCertList() = 0;
    // Ends the owner's modal run (the main window: the program).
    virtual void EndDialog(int code) = 0;
};

enum class SyncOwnerKind {
    MainWindow,
    CertPage
};

// The body of CKestrumManagerDlg::CredentialSyncThread and CListCertView::CredentialSyncThread,
// on the worker thread. 1 after a list call without reply, otherwise 0. `cancellation` is for
// an owner that is going: it cuts the pending service call short, and the run ends (1) without
// a message, a settings write or another call to its owner.
unsigned CredentialSyncThread(CredentialSyncOwner& owner, SyncOwnerKind kind,
                              const pplx::cancellation_token& cancellation = pplx::cancellation_token::none());

// What one synchronisation run keeps from its first call to its end: the client of its calls,
// and the certificate stores, each read once at its first use and held against other writers
// until the run is done with the stores. Every store operation of the run goes through
// `stores`: a store the run holds keeps any other opening of it waiting, in this process too.
struct SyncRun {
    ServiceClient client;
    FolderCertificateStores stores = SystemCertificateStores(StoreHolding::UntilEnd);
    pplx::cancellation_token cancellation = pplx::cancellation_token::none();  // of every call
};

// Brings one listed credential up to date in `settings` and in the stores: a current one is
// left (the main window installs its certificate again), a new or outdated one is fetched,
// its chain installed and its entries stored; an outdated one's old entries and certificates go
// only once its new details have arrived. Does not save. Works through the run's client and
// stores.
void SyncCredential(ConfigData& settings, SyncOwnerKind kind, std::u16string credentialID,
                    const CredentialSummary& summary, SyncRun& run);

// The entry stored for one credential certificate of an info reply.
CertStorageEntry MakeCertStorageEntry(const RestResponse& info, const CredentialSummary& summary,
                                      const std::string& certificateText, const std::u16string& container);
