// Preloaded into a Qt program (LD_PRELOAD) by the start-up benchmarks: when the program's first
// window (with KESTRUM_PROBE_WINDOW, the first whose widget has that object name) has been
// exposed and painted, writes "shown <monotonic ns> <object name>" to the file descriptor
// KESTRUM_PROBE_FD and, with KESTRUM_PROBE_EXIT=1, ends the process at once.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

QString WidgetName(const QWindow* window)
{
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget->objectName();
    return window->objectName();
}

void Report(const QString& name)
{
    std::timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): getenv races only with setenv, and the measured program never changes its environment
    const char* fdText = std::getenv("KESTRUM_PROBE_FD");
    if (fdText) {
        const std::string line =
            "shown " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + " " + name.toStdString() + "\n";
        [[maybe_unused]] const auto written = ::write(std::atoi(fdText), line.data(), line.size());
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the measured program never changes its environment
    const char* exitText = std::getenv("KESTRUM_PROBE_EXIT");
    if (exitText && std::string(exitText) == "1")
        ::_exit(0);
}

class FirstExposure : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the measured program never changes its environment
            const char* wanted = std::getenv("KESTRUM_PROBE_WINDOW");
            const QString name = window && window->isTopLevel() ? WidgetName(window) : QString();
            if (window && window->isTopLevel() && (!wanted || !*wanted || name == QLatin1String(wanted))) {
                m_reported = true;
                // Once this event has been handled, the window has been painted.
                QTimer::singleShot(0, [name] { Report(name); });
            }
        }
        return false;
    }

private:
    bool m_reported = false;
};

void InstallProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstExposure(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
