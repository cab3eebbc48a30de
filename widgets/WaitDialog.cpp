/*
 * Shows the modeless wait notice. The constructor picks the caption and message, then on the GUI
 * thread builds the window, disables the main window, sets the bold message font and text, and
 * centres the notice over the main window. Close, OnCancel and the destructor all remove it
 * through RemoveWindow, which enables the main window again before destroying the window. The
 * install function registers the notice as the core's wait-notice factory, along with the message
 * pump.
 */
#include "widgets/WaitDialog.h"

#include "core/WaitNotice.h"
#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>

#include <memory>

namespace {

using kestrum::ui::CWnd;
using kestrum::ui::GetMainWnd;

// The id of the static control in the template that receives the message text and font.
constexpr int kMessageStatic = 2010;

// Does nothing when there is no main window or it has no widget.
void EnableMainWindow(bool enable)
{
    if (CWnd* main = GetMainWnd()) {
        if (QWidget* w = main->GetSafeHwnd())
            w->setEnabled(enable);
    }
}

// The message font: bold, in a character cell 18 pixels high.
QFont MakeMessageFont()
{
    QFont font = kestrum::ui::MakePointFont(10, 700);
    // Starts at 18 pixels and steps down until the line height fits in 18. For example, if 18
    // pixels gives a height of 21 and 15 gives 18, the font ends at 15. If nothing fits, the loop
    // stops at 7.
    for (int pixels = 18; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= 18)
            break;
    }
    return font;
}

QString FromU16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

}  // namespace

QPoint CenteredTopLeft(const QRect& over, const QSize& size)
{
    // left + right with the right edge exclusive, as window rectangles are given.
    const int right = over.left() + over.width();
    const int bottom = over.top() + over.height();
    // Worked example: over at (100,50), 200 by 100, with a size of 60 by 30. Right is 300 and
    // bottom is 150, so x = 200 − 30 = 170 and y = 100 − 15 = 85.
    return QPoint((over.left() + right) / 2 - size.width() / 2, (over.top() + bottom) / 2 - size.height() / 2);
}

CWaitDialog::CWaitDialog(int* running, const char16_t* caption, const char16_t* message)
    : CDialog(2009), m_running(running)
{
    const QString title = caption != nullptr ? FromU16(caption) : QStringLiteral("Working");
    const QString text = message != nullptr ? FromU16(message) : QStringLiteral("Click Cancel to cancel the operation");
    kestrum::ui::RunOnGuiThread([&] {
        m_messageFont = MakeMessageFont();
        EnableMainWindow(false);
        // If the window cannot be created, the main window is enabled again, so a notice that
        // never appeared does not leave it disabled.
        if (!Create(nullptr)) {
            EnableMainWindow(true);
            return;
        }
        Window()->setWindowTitle(title);
        if (QWidget* label = GetDlgItem(kMessageStatic)) {
            label->setFont(m_messageFont);
            static_cast<QLabel*>(label)->setText(text);
        }
        // Centring happens before show, after the text and font are set, using the frame size the
        // window has at that point.
        CenterOver(GetMainWnd());
        Window()->show();
    });
}

CWaitDialog::~CWaitDialog()
{
    RemoveWindow();
}

bool CWaitDialog::RemoveWindow()
{
    return kestrum::ui::RunOnGuiThread([this] {
        // Already removed: returns false and leaves the main window alone, so a Close followed by
        // the destructor is harmless.
        if (Window() == nullptr)
            return false;
        EnableMainWindow(true);
        return DestroyWindow();
    });
}

bool CWaitDialog::Close()
{
    return RemoveWindow();
}

void CWaitDialog::OnCancel()
{
    // The caller's flag is cleared before the window goes.
    if (m_running != nullptr)
        *m_running = 0;
    RemoveWindow();
}

void CWaitDialog::CenterOver(CWnd* window)
{
    if (window == nullptr)
        return;
    kestrum::ui::RunOnGuiThread([&] {
        QWidget* over = window->GetSafeHwnd();
        if (over == nullptr || Window() == nullptr)
            return;
        // Centres over the top-level window that holds `window`, using frame geometry, so borders
        // and title bars count on both sides.
        Window()->move(CenteredTopLeft(over->window()->frameGeometry(), Window()->frameGeometry().size()));
    });
}

bool PumpWindowMessages()
{
    if (!kestrum::ui::IsGuiThread())
        return true;  // the quit message only ever reaches the GUI thread
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (kestrum::ui::IsQuitPosted())
        return false;
    // The idle step: objects whose deletion was deferred go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

namespace {

class WaitDialogNotice : public WaitNotice {
public:
    // m_running is declared before m_dialog, so it already holds 1 when the dialog takes its
    // address. Because it is destroyed after the dialog, it outlives the notice as CWaitDialog
    // requires.
    WaitDialogNotice(const std::u16string& caption, const std::u16string& message)
        : m_dialog(&m_running, caption.c_str(), message.c_str())
    {}
    void Close() override { m_dialog.Close(); }

private:
    int m_running = 1;
    CWaitDialog m_dialog;
};

}  // namespace

void InstallWaitDialogAsWaitNotice()
{
    InstallWaitNoticeFactory([](const std::u16string& caption, const std::u16string& message) {
        // Each call makes a fresh notice with its own flag and window.
        return std::unique_ptr<WaitNotice>(std::make_unique<WaitDialogNotice>(caption, message));
    });
    InstallMessagePump(PumpWindowMessages);
}
