#pragma once
// The modeless "working" notice shown while a flow waits for the signing service: a grey
// captionless panel with a picture and one line of bold text over the disabled main window.
// It may be made on any thread; its window lives on the GUI thread, so a worker's notice
// paints while the worker waits.
#include "platform/ui/Dialog.h"

#include <QFont>

#include <string>

class CWaitDialog : public kestrum::ui::CDialog {
public:
    // Shows the notice. A null caption gives "Working", a null message "Click Cancel to cancel
    // the operation". `running` is the caller's flag, set to 0 when the user cancels the notice;
    // it must outlive the notice, and since it is written on the GUI thread, only that thread
    // may read it.
    CWaitDialog(int* running, const char16_t* caption, const char16_t* message);
    ~CWaitDialog() override;

    // Enables the main window again and removes the notice; false when it was already gone.
    bool Close();
    // Moves the notice, unchanged in size, so that it is centred over `window` (nothing for null).
    void CenterOver(kestrum::ui::CWnd* window);

protected:
    // Escape or the window's close command: clears the caller's flag and removes the notice.
    void OnCancel() override;

private:
    bool RemoveWindow();

    // The caller's flag (not ours; may be null), written only on the GUI thread by OnCancel.
    int* const m_running;
    QFont m_messageFont;
};

// The top-left corner that centres a box of `size` over `over` (integer halves, as the
// notice is placed).
QPoint CenteredTopLeft(const QRect& over, const QSize& size);

// Lets the GUI thread handle everything pending, then the idle clean-up. Returns false when
// the program is quitting (a posted quit stays posted). On a worker thread there is nothing to
// pump: the windows live on the GUI thread and keep painting.
bool PumpWindowMessages();

// Installs CWaitDialog as the core's wait notice and PumpWindowMessages as its message pump.
void InstallWaitDialogAsWaitNotice();
