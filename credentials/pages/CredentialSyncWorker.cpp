#include "credentials/pages/CredentialSyncWorker.h"

#include "platform/ui/UiThread.h"

CredentialSyncWorker::~CredentialSyncWorker()
{
    Wait();
}

void CredentialSyncWorker::Start(CredentialSyncOwner& owner, SyncOwnerKind kind)
{
    Wait();
    m_done = false;
    m_thread = std::thread([this, &owner, kind] {
        CredentialSyncThread(owner, kind);
        m_done = true;
    });
}

void CredentialSyncWorker::Wait()
{
    if (!m_thread.joinable())
        return;
    kestrum::ui::WaitInLocalLoop([this] { return m_done.load(); });
    m_thread.join();
}
