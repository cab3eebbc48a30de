#pragma once
// The program's one top-level window, built from template 102 and run modally by start-up.
// This holds what start-up needs of it so far: the window itself with its menu bar, the tab
// control, the logout and hidden Refresh buttons, the footer, the title and the fonts, Escape
// swallowed, and Quit.
#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <cstdint>

class CTabCtrlSSL;
class CToolTipRessourceButton;
class QPushButton;

class CKestrumManagerDlg : public kestrum::ui::CDialog {
 public:
  static constexpr int kTemplateId = 102;
  static constexpr int kTabsId = 1000;
  static constexpr int kLogoutId = 1004;
  static constexpr int kFooterId = 1062;
  static constexpr int kRefreshId = 1046;
  static constexpr int kDashboardCommand = 2006;
  static constexpr int kAboutCommand = 2005;
  static constexpr int kQuitCommand = 2008;
  static constexpr uintptr_t kTimer = 1224;

  CKestrumManagerDlg();

  // Sets timer 1224 to one second; the id, or 0 (logged) when it could not be set.
  uintptr_t RestartTimer();

  uintptr_t m_timerId = 0;
  ConfigData m_config;
  bool m_firstShowDone = false;

  CTabCtrlSSL* Tabs() const;
  CToolTipRessourceButton* LogoutButton() const;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
  void OnInitMenuPopup(QMenu* popup) override;
  void OnQuit();

 private:
  void TitleMenuBar();

  QIcon m_icon;
  QPixmap m_logoutPicture;
  QFont m_boldFont;
  QFont m_regularFont;
};

// The footer's fixed text.
extern const char16_t kMainWindowFooterText[];
