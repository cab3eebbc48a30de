#include "credentials/pages/CredentialSyncWorker.h"

#include "platform/ui/UiThread.h"

CredentialSyncWorker::~CredentialSyncWorker()
{
    Stop();
}

void CredentialSyncWorker::Start(CredentialSyncOwner& owner, SyncOwnerKind kind)
{
    Wait();
    m_done = false;
    m_cancel = pplx::cancellation_token_source();
    m_thread = std::thread([this, &owner, kind, cancellation = m_cancel.get_token()] {
        CredentialSyncThread(owner, kind, cancellation);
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

void CredentialSyncWorker::Stop()
{
    m_cancel.cancel();
    Wait();
}
