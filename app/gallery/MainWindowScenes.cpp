// The main window: bare, with its settings tab showing each account page and the introduction
// picture, and the About box.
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

// The session check runs as in the program; only the synchronisation stays local.
class GalleryMainWindow : public CKestrumManagerDlg {
public:
    void StartCredentialSync() override { FillCertList(); }
};

constexpr int kSettingsTab = 1;

QImage AboutBox(int)
{
    CAboutDlg dialog;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDOK); });
}

// As a click on a tab does: through the tab bar, so that the pages change.
void ClickTab(kestrum::ui::CTabCtrl* tabs, int index)
{
    if (tabs != nullptr && tabs->TabBar() != nullptr)
        tabs->TabBar()->setCurrentIndex(index);
}

QImage AccountPage(int index)
{
    return GrabMainWindow([index](CKestrumManagerDlg& dialog) {
        ClickTab(dialog.Tabs(), kSettingsTab);
        ClickTab(dialog.m_settingsPage.m_manage.Tabs(), index);
    });
}

QImage HomeView(int)
{
    return GrabMainWindow([](CKestrumManagerDlg& dialog) {
        ClickTab(dialog.Tabs(), kSettingsTab);
        auto* tree = dialog.m_settingsPage.Item<QTreeWidget>(CSettings::kTreeId);
        tree->setCurrentItem(tree->topLevelItem(1));
    });
}

}  // namespace

QImage GrabMainWindow(const std::function<void(CKestrumManagerDlg&)>& arrange)
{
    GalleryMainWindow dialog;
    kestrum::ui::SetMainWnd(&dialog);
    QImage picture = GrabModalRun([&] { return dialog.DoModal(); },
                                  [&]() -> QWidget* {
                                      arrange(dialog);
                                      for (int i = 0; i < 5; ++i)
                                          QCoreApplication::processEvents();
                                      return dialog.Window();
                                  },
                                  [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
    kestrum::ui::SetMainWnd(nullptr);
    return picture;
}

KESTRUM_GALLERY_SCENE("main_window", [](int) { return GrabMainWindow([](CKestrumManagerDlg&) {}); });
KESTRUM_GALLERY_SCENE("about_box", AboutBox);
KESTRUM_GALLERY_SCENE("account_password", [](int) { return AccountPage(0); });
KESTRUM_GALLERY_SCENE("account_email", [](int) { return AccountPage(1); });
KESTRUM_GALLERY_SCENE("account_language", [](int) { return AccountPage(2); });
KESTRUM_GALLERY_SCENE("home_view", HomeView);
