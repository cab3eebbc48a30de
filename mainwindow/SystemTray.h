#pragma once
// The program's icon in the desktop's notification area (a status notifier through
// QSystemTrayIcon): the tray menu on a right click, the default command on a double click,
// the balloons of the notices, and hiding the main window into the tray and back.
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class CSystemTray {
public:
    static constexpr int kMenuId = 2001;
    static constexpr int kFirstBalloonMilliseconds = 20000;
    static constexpr int kNoticeBalloonMilliseconds = 29000;

    CSystemTray();
    ~CSystemTray();  // takes the icon away
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Puts the icon up with the tip "Quorrin-CA Cloud" and a first balloon with that name for
    // 20 seconds; the tray menu's commands go to `onCommand`. False when the desktop has no
    // notification area: then nothing is created and the other calls do nothing. GUI thread.
    bool Create(const QIcon& icon, std::function<void(int)> onCommand);
    // Puts the icon up again (taken down first when it is up); true when it is up. GUI thread.
    bool AddIcon();
    // Takes the icon down; true when it is down. GUI thread.
    bool RemoveIcon();
    // The command that a double click runs and that the menu shows in bold.
    bool SetDefaultMenuItem(int command);
    // A balloon with `text` and no title for 29 seconds; nothing without balloon support. The user
    // reads the text as it is written: where the desktop's notification service shows the
    // balloon, which reads markup, it goes escaped; where Qt draws the balloon itself, which shows
    // plain text, it goes unchanged. Any thread.
    void ShowBalloon(const QString& text);

    bool IsUsable() const { return m_usable; }
    bool IsShown() const { return !m_hidden; }
    bool BalloonsSupported() const { return m_balloonsSupported; }
    // Whether the balloons go to the desktop's notification service, whose text is markup.
    bool BalloonsReadMarkup() const { return m_balloonsReadMarkup; }
    int DefaultMenuItem() const { return m_defaultItem; }
    QMenu* Menu() const;
    // Where the desktop shows the icon, in screen coordinates; empty while it is not placed.
    QRect IconGeometry() const;

    // Hide `window` into the notification area and bring it back. Without a notification area
    // the window is minimised instead, so that the user can still reach it.
    static void HideWindowToTray(QWidget* window, bool trayUsable);
    static void RestoreWindowFromTray(QWidget* window);

private:
    void OnActivated(int reason);
    void ShowFirstBalloonWhenPlaced(int attempt);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(int)> m_onCommand;
    bool m_usable = false;
    bool m_hidden = true;
    bool m_balloonsSupported = false;
    bool m_balloonsReadMarkup = false;
    int m_defaultItem = 0;
};

// `text` for a notification service that reads markup: the characters it would read as markup
// written as entities, so that it shows as written.
QString EscapeNotificationMarkup(const QString& text);
