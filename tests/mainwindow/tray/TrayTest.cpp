// The main window on a desktop with a notification area (run by with-tray-display): its first
// balloon points at the tray icon, the close box hides it into the tray, and Dashboard from the
// tray menu brings it back without a second first display.
#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/Base64.h"
#include "core/LangText.h"
#include "credentials/RemoteKeyProvider.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Wnd.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"
#include "tests/support/wait/Eventually.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;

// Waits in the GUI thread's loop until `condition` holds; posted deletions run meanwhile too.
bool Eventually(const std::function<bool()>& condition)
{
    return kestrum::test::Eventually(condition, [] { kestrum::test::ProcessEventsFor(20); });
}

// The balloon Qt draws itself where the desktop's tray has no balloons of its own.
QWidget* ShownBalloon()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()
            && QString::fromLatin1(widget->metaObject()->className()) == QLatin1String("QBalloonTip"))
            return widget;
    return nullptr;
}

TEST(TrayTest, TheWindowGoesIntoTheTrayAndComesBackAsItWas)
{
    ASSERT_TRUE(Eventually([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no notification area";
    TestInstallation installation;
    ResetProviderProbeForTesting();
    installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    MessageBoxRecorder boxes;
    kestrum::test::LocalService service;
    ASSERT_TRUE(SaveFreshSignIn(service));

    CKestrumManagerDlg dialog;
    kestrum::ui::SetMainWnd(&dialog);
    bool placed = false, balloonAtIcon = false, synchronised = false, hiddenNotMinimised = false, back = false;
    QFont tabsFont, windowFont;
    int tenPoints = 0;
    std::u16string titleBefore, titleAfter;
    QString balloonWhere;
    QTimer::singleShot(0, [&] {
        QWidget* window = dialog.Window();
        tabsFont = dialog.GetDlgItem(CKestrumManagerDlg::kTabsId)->font();
        windowFont = window->font();
        tenPoints = kestrum::ui::MakePointFont(10, 400, window).pixelSize();
        // The first balloon, raised at start for 20 seconds.
        placed = Eventually([&] { return dialog.m_tray.IsShown() && !dialog.m_tray.IconGeometry().isEmpty(); });
        if (placed && Eventually([] { return ShownBalloon() != nullptr; })) {
            const QRect icon = dialog.m_tray.IconGeometry();
            const QRect balloon = ShownBalloon()->frameGeometry();
            balloonWhere = QStringLiteral("balloon %1,%2 %3x%4, icon %5,%6 %7x%8")
                               .arg(balloon.x())
                               .arg(balloon.y())
                               .arg(balloon.width())
                               .arg(balloon.height())
                               .arg(icon.x())
                               .arg(icon.y())
                               .arg(icon.width())
                               .arg(icon.height());
            // Its tip touches the icon: the icon's middle lies within its width, and it stands just
            // above or below the icon.
            balloonAtIcon = balloon.left() <= icon.center().x() && icon.center().x() <= balloon.right()
                            && (std::abs(balloon.bottom() - icon.top()) < icon.height()
                                || std::abs(balloon.top() - icon.bottom()) < icon.height());
        }
        // After the first display and its synchronisation.
        synchronised = Eventually([&] {
            QTreeWidget* list = dialog.m_certPage.CertList();
            return dialog.m_firstShowDone && list != nullptr && list->topLevelItemCount() == 2;
        });
        titleBefore = dialog.GetWindowText();
        ConfigData changed;
        changed.LoadFromFile();
        changed.restAPI.owner_fullname = u"Someone Else";
        changed.Save();

        window->close();  // the close box
        hiddenNotMinimised = Eventually([&] { return !window->isVisible(); }) && !window->isMinimized();
        // Dashboard from the tray menu, as the user picks it.
        if (QMenu* menu = dialog.m_tray.Menu()) {
            emit menu->aboutToShow();
            if (QAction* dashboard = kestrum::ui::FindMenuCommand(menu, CKestrumManagerDlg::kDashboardCommand))
                dashboard->trigger();
        }
        back = Eventually([&] { return window->isVisible(); });
        titleAfter = dialog.GetWindowText();
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);

    EXPECT_TRUE(placed);
    // With the tray icon made, the fonts are set: 10 points, bold for the tabs.
    EXPECT_EQ(tabsFont.pixelSize(), tenPoints);
    EXPECT_EQ(tabsFont.weight(), QFont::Bold);
    EXPECT_EQ(windowFont.pixelSize(), tenPoints);
    EXPECT_EQ(windowFont.weight(), QFont::Normal);
    EXPECT_TRUE(balloonAtIcon) << balloonWhere.toStdString();
    EXPECT_TRUE(synchronised) << installation.LogText();
    EXPECT_TRUE(hiddenNotMinimised);
    EXPECT_TRUE(back);
    EXPECT_EQ(titleAfter, titleBefore);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Where Qt draws the balloon itself (jwm's tray, no notification service), the user reads a
// notice as it was written: its markup characters neither show as entities nor take effect.
TEST(TrayTest, ANoticeShowsAsWrittenInTheBalloonQtDraws)
{
    ASSERT_TRUE(Eventually([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no notification area";
    TestInstallation installation;
    ResetProviderProbeForTesting();
    installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    MessageBoxRecorder boxes;
    kestrum::test::LocalService service;
    ASSERT_TRUE(SaveFreshSignIn(service));
    const QString notice = QString::fromUtf8("Thông báo <b>bold</b> & more");

    CKestrumManagerDlg dialog;
    kestrum::ui::SetMainWnd(&dialog);
    bool readsMarkup = true;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        // After the first balloon, so that the notice's balloon is the one that follows.
        if (Eventually([&] { return dialog.m_tray.IsShown() && ShownBalloon() != nullptr; })) {
            readsMarkup = dialog.m_tray.BalloonsReadMarkup();
            const std::filesystem::path folder = installation.DataFolder() / "Notices";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "notice.tmp") << Base64Encode(notice.toUtf8().toStdString());
            Eventually([&] {
                QWidget* balloon = ShownBalloon();
                for (QLabel* label : balloon != nullptr ? balloon->findChildren<QLabel*>() : QList<QLabel*>()) {
                    if (label->text().startsWith(QString::fromUtf8("Thông báo"))) {
                        shown = label->text();
                        format = label->textFormat();
                        return true;
                    }
                }
                return false;
            });
        }
        dialog.EndDialog(kestrum::ui::IDCANCEL);
    });
    dialog.DoModal();
    kestrum::ui::SetMainWnd(nullptr);

    EXPECT_FALSE(readsMarkup);
    EXPECT_EQ(shown.toStdString(), notice.toStdString());
    EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
