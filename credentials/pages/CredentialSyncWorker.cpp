/*
 * Runs one credential synchronisation at a time on an owned thread. Start waits for any earlier
 * run and gives the new run a fresh cancellation token. Stop cancels that token and waits for the
 * run to end.
 */
#include "credentials/pages/CredentialSyncWorker.h"

CredentialSyncWorker::~CredentialSyncWorker()
{
    Stop();
}

void CredentialSyncWorker::Start(CredentialSyncOwner& owner, SyncOwnerKind kind)
{
    m_thread.Wait();
    m_cancel = pplx::cancellation_token_source();
    m_thread.Start(
        [&owner, kind, cancellation = m_cancel.get_token()] { CredentialSyncThread(owner, kind, cancellation); });
}

void CredentialSyncWorker::Wait()
{
    m_thread.Wait();
}

void CredentialSyncWorker::Stop()
{
    m_cancel.cancel();
    m_thread.Wait();
}
