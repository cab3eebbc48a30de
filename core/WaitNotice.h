#pragma once
// The "working" notice shown while a flow waits for the signing service. The windowing side
// installs a factory that makes the real notice; without one nothing is shown. A notice belongs
// to the flow that made it and disappears on Close() or when destroyed.
#include <functional>
#include <memory>
#include <string>

class WaitNotice {
public:
    virtual ~WaitNotice() = default;
    // Removes the notice; later calls do nothing.
    virtual void Close() = 0;
};

using WaitNoticeFactory =
    std::function<std::unique_ptr<WaitNotice>(const std::u16string& caption, const std::u16string& message)>;

// Installs the factory for the whole process (an empty function removes it) and returns the one
// it replaces.
WaitNoticeFactory InstallWaitNoticeFactory(WaitNoticeFactory factory);

// Shows a notice; never null (a notice that shows nothing when no factory is installed).
std::unique_ptr<WaitNotice> ShowWaitNotice(const std::u16string& caption, const std::u16string& message);

// Lets the windowing side handle what is pending so that the notice paints. Returns false when
// the program is quitting. Without an installed pump it does nothing and returns true.
bool PumpPendingMessages();
std::function<bool()> InstallMessagePump(std::function<bool()> pump);
