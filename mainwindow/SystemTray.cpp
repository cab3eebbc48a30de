#include "mainwindow/SystemTray.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiThread.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {
const QString kProductName = QStringLiteral("Quorrin-CA Cloud");

// Qt hands the balloons of a tray of status notifier items (a session bus whose watcher has a
// host registered) to the desktop's notification service, which reads the text as markup; on
// other trays (XEmbed, as jwm's) it draws the balloon itself, showing the text as plain text.
bool BalloonsGoToNotificationService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace

QString EscapeNotificationMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray()
{
    if (m_icon)
        m_icon->hide();
}

QMenu* CSystemTray::Menu() const
{
    return m_menu.get();
}

QRect CSystemTray::IconGeometry() const
{
    return m_icon && !m_hidden ? m_icon->geometry() : QRect();
}

bool CSystemTray::Create(const QIcon& icon, std::function<void(int)> onCommand)
{
    m_usable = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_usable)
        return false;
    m_onCommand = std::move(onCommand);
    m_balloonsSupported = QSystemTrayIcon::supportsMessages();
    m_balloonsReadMarkup = m_balloonsSupported && BalloonsGoToNotificationService();
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(kProductName);
    // The tray menu carries the texts of the menu resource, whatever the interface language.
    if (const kestrum::ui::MenuTemplate* menu = kestrum::ui::FindMenuTemplate(kMenuId)) {
        m_menu.reset(kestrum::ui::BuildPopupMenu(*menu, nullptr, [this](int command) {
            if (m_onCommand)
                m_onCommand(command);
        }));
        m_icon->setContextMenu(m_menu.get());
    }
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
    m_icon->show();
    m_hidden = false;
    if (m_balloonsSupported)
        ShowFirstBalloonWhenPlaced(0);
    return true;
}

void CSystemTray::ShowFirstBalloonWhenPlaced(int attempt)
{
    // The desktop places the icon a moment after it is shown; a balloon raised before that points
    // nowhere, or is lost. It waits for the icon's place, two seconds at most; an icon taken down
    // meanwhile takes its balloon with it.
    if (!m_icon || m_hidden)
        return;
    if (m_icon->geometry().isEmpty() && attempt < 100) {
        QTimer::singleShot(20, m_icon.get(), [this, attempt] { ShowFirstBalloonWhenPlaced(attempt + 1); });
        return;
    }
    m_icon->showMessage(QString(), kProductName, QSystemTrayIcon::NoIcon, kFirstBalloonMilliseconds);
}

bool CSystemTray::AddIcon()
{
    if (!m_usable || !m_icon)
        return false;
    if (!m_hidden)
        RemoveIcon();
    m_icon->show();
    m_hidden = false;
    return true;
}

bool CSystemTray::RemoveIcon()
{
    if (!m_usable || !m_icon || m_hidden)
        return true;
    m_icon->hide();
    m_hidden = true;
    return true;
}

bool CSystemTray::SetDefaultMenuItem(int command)
{
    m_defaultItem = command;
    if (!m_menu)
        return false;
    QAction* action = kestrum::ui::FindMenuCommand(m_menu.get(), command);
    if (action == nullptr)
        return false;
    m_menu->setDefaultAction(action);
    return true;
}

void CSystemTray::ShowBalloon(const QString& text)
{
    if (!m_usable || !m_balloonsSupported)
        return;
    // The icon may be gone by the time the GUI thread gets to the balloon.
    QPointer<QSystemTrayIcon> icon(m_icon.get());
    const QString shown = m_balloonsReadMarkup ? EscapeNotificationMarkup(text) : text;
    kestrum::ui::PostToGuiThread([icon, shown] {
        if (icon)
            icon->showMessage(QString(), shown, QSystemTrayIcon::NoIcon, kNoticeBalloonMilliseconds);
    });
}

void CSystemTray::OnActivated(int reason)
{
    if (reason == QSystemTrayIcon::DoubleClick && m_defaultItem != 0 && m_onCommand)
        m_onCommand(m_defaultItem);
}

// Hiding and restoring change only the window's visibility: its display handler, whose first
// run checks the session, must not run again.
void CSystemTray::HideWindowToTray(QWidget* window, bool trayUsable)
{
    if (window == nullptr)
        return;
    kestrum::ui::ChangeVisibilityQuietly(window, [window, trayUsable] {
        if (trayUsable)
            window->hide();
        else
            window->showMinimized();
    });
}

void CSystemTray::RestoreWindowFromTray(QWidget* window)
{
    if (window == nullptr)
        return;
    kestrum::ui::ChangeVisibilityQuietly(window, [window] { window->showNormal(); });
    window->raise();
    window->activateWindow();
}
