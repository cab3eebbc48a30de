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

#include <optional>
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
// and the certificate stores of its store work. The run holds the stores (each read once, kept
// against other writers and locking readers, taken in one order) only while it works on them:
// it lets them go before each service call and each message, so that no other run and no window
// of the program ever waits for the service or the user on a store. Every store operation of the
// run goes through Stores().
class SyncRun {
public:
    ServiceClient client;
    pplx::cancellation_token cancellation = pplx::cancellation_token::none();  // of every call

    // The stores, held from here until LetStoresGo. Until the provider probe of the process has
    // been made (it may show a message at the first installation), each operation takes its
    // store's lock for itself only.
    CertificateStores& Stores();
    void LetStoresGo() { m_stores.reset(); }

private:
    std::optional<FolderCertificateStores> m_stores;
    StoreHolding m_holding = StoreHolding::PerOperation;
};

// Brings one listed credential up to date in `settings` and in the stores: a current one is
// left (the main window installs its certificate again), a new or outdated one is fetched,
// its chain installed and its entries stored; an outdated one's old entries and certificates go
// only once its new details have arrived. Does not save. Works through the run's client and
// stores; the stores are not held across the details call.
void SyncCredential(ConfigData& settings, SyncOwnerKind kind, std::u16string credentialID,
                    const CredentialSummary& summary, SyncRun& run);

// The entry stored for one credential certificate of an info reply.
CertStorageEntry MakeCertStorageEntry(const RestResponse& info, const CredentialSummary& summary,
                                      const std::string& certificateText, const std::u16string& container);
