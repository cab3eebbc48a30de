// kestrum-sso-browser: the single sign-on browser as a program of its own, so that the tray
// program never loads the browser engine. The first line of its standard input is the address
// of the identity provider's page, an http or https address (never the command line, which
// every local user can read: the address holds the sign-on's state). It shows that page in the browser dialog and exits
// with the dialog's end code: IDOK when the sign-on that started it wrote "end" to its standard
// input, IDCANCEL when the user closed it, or when that input closed (the sign-on's program is
// gone). The engine keeps its settings and page messages to itself; without a GPU it renders in
// software.
#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QString>
#include <QStyleFactory>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/CommandUsage.h"
#include "platform/UrlOpener.h"
#include "platform/ui/Wnd.h"
#include "signin/browser/CloginSSODlg.h"

namespace {

constexpr std::size_t kMaxAddressBytes = std::size_t{64} * 1024;

// The first line of the input, and whatever came after it in the same reads; nothing when the
// input ends first or the line is longer than an address can be.
bool ReadAddress(std::string& address, std::string& rest)
{
    std::string received;
    char buffer[4096];
    for (;;) {
        const auto end = received.find('\n');
        if (end != std::string::npos) {
            address = received.substr(0, end);
            rest = received.substr(end + 1);
            return !address.empty();
        }
        if (received.size() > kMaxAddressBytes)
            return false;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

// A machine without a GPU render node has no GPU to offer the engine: it renders in software
// rather than failing to start its GPU process, and saying so on the terminal.
bool HasGpu()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    return false;
}

void UseSoftwareRenderingWithoutGpu()
{
    if (HasGpu())
        return;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called from main before any thread is started
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string all = flags ? flags : "";
    if (all.find("--disable-gpu") == std::string::npos)
        all += all.empty() ? "--disable-gpu" : " --disable-gpu";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called from main before any thread is started
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // The sign-on starts it without arguments; a person who tries it gets the usage.
    if (argc > 1) {
        const CommandUsage usage(
            "kestrum-sso-browser",
            "Usage: kestrum-sso-browser < ADDRESS\n"
            "\n"
            "The single sign-on browser of kestrum-manager, which starts it: shows the identity\n"
            "provider's page whose http or https address is the first line of standard input (never\n"
            "an argument, which every local user could read). It ends when a later line says \"end\"\n"
            "(exit status 1), when its window is closed or its input ends (exit status 2).\n"
            "\n"
            "  -h, --help  this text\n");
        return CommandUsage::AsksForHelp(argv[1]) ? usage.Help() : usage.Unrecognized(argv[1]);
    }
    std::string address;
    std::string received;
    // Only a web address is shown: a local file or inline data is no sign-on page.
    if (!ReadAddress(address, received) || !IsWebAddress(address))
        return kestrum::ui::IDCANCEL;
    // The engine's settings at start and the pages' console messages are not the user's business.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false"));
    UseSoftwareRenderingWithoutGpu();
    // The embedded browser needs shared GL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kestrum::ui::UiApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));  // the tray program's look

    CloginSSODlg dialog(QString::fromStdString(address).toStdU16String());
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    const auto endIfTold = [&] {
        if (received.find("end\n") == std::string::npos)
            return false;
        input.setEnabled(false);
        dialog.EndDialog(kestrum::ui::IDOK);
        return true;
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            dialog.EndDialog(kestrum::ui::IDCANCEL);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        endIfTold();
    });
    // Told to end while the address was being read: the dialog ends as soon as it runs.
    if (received.find("end\n") != std::string::npos)
        QMetaObject::invokeMethod(&app, endIfTold, Qt::QueuedConnection);
    const int code = dialog.DoModal();
    // The ended dialog's window waits in the event loop to be deleted; it goes now, with its
    // page, before the application and the browser engine's profile go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
