// The About box and the main window's settings tab with each account page and the
// introduction picture.
#include "app/gallery/GalleryScene.h"
#include "mainwindow/AboutDlg.h"
#include "mainwindow/KestrumManagerDlg.h"
#include "platform/ui/Wnd.h"
#include "widgets/TabPageSSL.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTabBar>
#include <QTreeWidget>

namespace {

QImage AboutBox(int) {
  CAboutDlg dialog;
  return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                      [&] { dialog.EndDialog(kestrum::ui::IDOK); });
}

// The main window with `arrange` applied to it before the picture is taken.
QImage MainWindowWith(const std::function<void(CKestrumManagerDlg&)>& arrange) {
  CKestrumManagerDlg dialog;
  kestrum::ui::SetMainWnd(&dialog);
  const QImage picture = GrabModalRun(
      [&] { return dialog.DoModal(); },
      [&]() -> QWidget* {
        arrange(dialog);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return dialog.Window();
      },
      [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
  kestrum::ui::SetMainWnd(nullptr);
  return picture;
}

QImage AccountPage(int index) {
  // As a click on the tab does: through the tab bar, so that the pages change.
  return MainWindowWith([index](CKestrumManagerDlg& dialog) {
    if (auto* bar = dialog.m_settingsPage.m_manage.Tabs()->findChild<QTabBar*>()) bar->setCurrentIndex(index);
  });
}

QImage HomeView(int) {
  return MainWindowWith([](CKestrumManagerDlg& dialog) {
    auto* tree = dialog.m_settingsPage.Item<QTreeWidget>(CSettings::kTreeId);
    tree->setCurrentItem(tree->topLevelItem(1));
  });
}

}  // namespace

KESTRUM_GALLERY_SCENE("about_box", AboutBox);
KESTRUM_GALLERY_SCENE("account_password", [](int) { return AccountPage(0); });
KESTRUM_GALLERY_SCENE("account_email", [](int) { return AccountPage(1); });
KESTRUM_GALLERY_SCENE("account_language", [](int) { return AccountPage(2); });
KESTRUM_GALLERY_SCENE("home_view", HomeView);
