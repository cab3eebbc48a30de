#include "platform/ui/OwnedThread.h"

#include "platform/ui/UiThread.h"

namespace kestrum::ui {

void OwnedThread::Start(std::function<void()> body)
{
    Wait();
    m_done = false;
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        m_done = true;
    });
}

void OwnedThread::Wait()
{
    if (!m_thread.joinable())
        return;
    // A plain join on the GUI thread would deadlock a body waiting for a GUI call.
    WaitInLocalLoop([this] { return m_done.load(); });
    m_thread.join();
}

}  // namespace kestrum::ui
