/*
 * Gives the service calls a waiter that, on the GUI thread only, hands over a reply callback and
 * runs a local loop until that callback has fired.
 */
#include "app/GuiReplyWaiter.h"

#include "platform/ui/UiThread.h"

#include <atomic>
#include <memory>

ReplyWaiter MakeGuiReplyWaiter()
{
    return [](const std::function<void(std::function<void()>)>& whenReplied) {
        // False leaves the caller to block as it would without a waiter.
        if (!kestrum::ui::IsGuiThread())
            return false;
        auto replied = std::make_shared<std::atomic<bool>>(false);
        whenReplied([replied] { *replied = true; });
        kestrum::ui::WaitInLocalLoop([replied] { return replied->load(); });
        return true;
    };
}

void InstallGuiReplyWaiter()
{
    InstallReplyWaiter(MakeGuiReplyWaiter());
}
