// A Qt generic plugin that tests load into a program they start, the installed one included
// (QT_PLUGIN_PATH=<the plugins folder beside this>, QT_QPA_GENERIC_PLUGINS=kestrumwindowdriver),
// to see its windows and to act as its user would:
//   KESTRUM_DRIVER_LOG=<file>   gets "shown <object name>" once a top-level window has first been
//                               exposed and painted (dialogs are "dialog_<template id>")
//   KESTRUM_DRIVER_USER, KESTRUM_DRIVER_PASSWORD
//                               typed into the login dialog (dialog_130), whose OK is then
//                               pressed, once; the log gets "pressed dialog_130"
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "tests/support/env/ScopedEnv.h"

#include <fstream>
#include <string>

namespace {

std::string Env(const char* name)
{
    return EnvValue(name).value_or("");
}

void Log(const QString& line)
{
    const std::string file = Env("KESTRUM_DRIVER_LOG");
    if (!file.empty())
        std::ofstream(file, std::ios::app) << line.toStdString() << std::endl;
}

QWidget* WidgetOf(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

class Driver : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        QWidget* widget = window && window->isTopLevel() && window->isExposed() ? WidgetOf(window) : nullptr;
        if (!widget || widget->objectName().isEmpty() || m_seen.contains(widget))
            return false;
        m_seen.insert(widget);
        // Once this event has been handled, the window has been painted.
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
            if (!target)
                return;
            Log(QStringLiteral("shown ") + target->objectName());
            if (target->objectName() == QLatin1String("dialog_130"))
                SignIn(target);
        });
        return false;
    }

private:
    void SignIn(QWidget* login)
    {
        const std::string user = Env("KESTRUM_DRIVER_USER");
        if (user.empty() || m_signedIn)
            return;
        auto* userEdit = login->findChild<QLineEdit*>(QStringLiteral("ctl_1005"));
        auto* passwordEdit = login->findChild<QLineEdit*>(QStringLiteral("ctl_1007"));
        auto* ok = login->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));
        if (!userEdit || !passwordEdit || !ok)
            return;
        m_signedIn = true;
        userEdit->setText(QString::fromStdString(user));
        passwordEdit->setText(QString::fromStdString(Env("KESTRUM_DRIVER_PASSWORD")));
        ok->click();
        Log(QStringLiteral("pressed dialog_130"));
    }

    QSet<QWidget*> m_seen;
    bool m_signedIn = false;
};

}  // namespace

class WindowDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "windowdriver.json")
public:
    QObject* create(const QString&, const QString&) override
    {
        auto* driver = new Driver;
        QCoreApplication::instance()->installEventFilter(driver);
        return driver;  // the application deletes it at its end
    }
};

#include "WindowDriver.moc"
