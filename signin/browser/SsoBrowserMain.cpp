// kestrum-sso-browser <address>: the single sign-on browser as a program of its own, so that
// the tray program never loads the browser engine. It shows the identity provider's page at
// <address> in the browser dialog and exits with the dialog's end code: IDOK when the sign-on
// that started it wrote "end" to its standard input, IDCANCEL when the user closed it, or when
// that input closed (the sign-on's program is gone).
#include <QApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStyleFactory>

#include <unistd.h>

#include <string>

#include "platform/ui/Wnd.h"
#include "signin/browser/CloginSSODlg.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;  // EX_USAGE
    // The embedded browser needs shared GL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kestrum::ui::UiApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));  // the tray program's look

    CloginSSODlg dialog(QString::fromUtf8(argv[1]).toStdU16String());
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string received;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            dialog.EndDialog(kestrum::ui::IDCANCEL);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        if (received.find("end\n") != std::string::npos) {
            input.setEnabled(false);
            dialog.EndDialog(kestrum::ui::IDOK);
        }
    });
    const int code = dialog.DoModal();
    // The ended dialog's window waits in the event loop to be deleted; it goes now, with its
    // page, before the application and the browser engine's profile go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
