#include "mainwindow/KestrumManagerDlg.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/WriteLog.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ResourceImages.h"
#include "widgets/IgnoreEscapeKey.h"
#include "widgets/TabPageSSL.h"
#include "widgets/ToolTipButton.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using kestrum::ui::ControlTemplate;

const char16_t kMainWindowFooterText[] = u"Quorrin-CA Cloud v2.0";

namespace {

QString Text(const ConfigData& config, std::u16string_view key) {
  return QString::fromStdU16String(GetLangText(config.langId, key));
}

}  // namespace

CKestrumManagerDlg::CKestrumManagerDlg() : CDialog(kTemplateId), m_icon(kestrum::ui::LoadIconResource(128)) {
  SetControlFactory(kTabsId, [](const ControlTemplate& c, QWidget* parent) -> QWidget* {
    return new CTabCtrlSSL(kestrum::ui::TabStyleFromTemplate(c), parent);
  });
  SetControlFactory(kLogoutId, CToolTipRessourceButton::Create);
  MapCommand(kQuitCommand, [this] { OnQuit(); });
}

CTabCtrlSSL* CKestrumManagerDlg::Tabs() const { return static_cast<CTabCtrlSSL*>(GetDlgItem(kTabsId)); }

CToolTipRessourceButton* CKestrumManagerDlg::LogoutButton() const {
  return static_cast<CToolTipRessourceButton*>(GetDlgItem(kLogoutId));
}

bool CKestrumManagerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_firstShowDone = false;
  m_config.LoadFromFile();  // a failed load keeps the defaults

  // The window's system menu has no room for our items on Linux window managers: the menu
  // bar's About stays the way to the About box.
  TitleMenuBar();
  Window()->setWindowIcon(m_icon);

  if (auto picture = kestrum::ui::LoadBitmapResource(1004)) {
    m_logoutPicture = *picture;
    LogoutButton()->SetBitmap(m_logoutPicture);
  }
  const QString logoutTip = Text(m_config, u"35=");
  LogoutButton()->SetToolTipText(&logoutTip, true);

  SetWindowText(QStringLiteral("%1 | %2")
                    .arg(Text(m_config, u"1="), QString::fromStdU16String(m_config.restAPI.owner_fullname))
                    .toStdU16String());
  SetDlgItemText(kFooterId, kMainWindowFooterText);
  SetDlgItemText(kRefreshId, GetLangText(m_config.langId, u"80="));
  ShowDlgItem(kRefreshId, false);

  m_boldFont = kestrum::ui::MakePointFont(10, 700, Window());
  m_regularFont = kestrum::ui::MakePointFont(10, 400, Window());
  SetItemFont(kTabsId, m_boldFont);
  SetItemFont(kFooterId, m_regularFont);
  SetItemFont(kLogoutId, m_regularFont);
  Window()->setFont(m_regularFont);
  return true;
}

void CKestrumManagerDlg::TitleMenuBar() {
  QMenuBar* bar = MenuBar();
  if (bar == nullptr || bar->actions().isEmpty()) return;
  const QString title = Text(m_config, u"1001=");
  bar->actions().first()->setText(title.isEmpty() ? QStringLiteral("Menu") : title);
}

void CKestrumManagerDlg::OnInitMenuPopup(QMenu*) {
  TitleMenuBar();
  kestrum::ui::SetMenuItemText(MenuBar(), kDashboardCommand, Text(m_config, u"60="));
  kestrum::ui::SetMenuItemText(MenuBar(), kAboutCommand, Text(m_config, u"59="));
  kestrum::ui::SetMenuItemText(MenuBar(), kQuitCommand, Text(m_config, u"61="));
}

bool CKestrumManagerDlg::PreTranslateMessage(const kestrum::ui::Msg& msg) {
  return IgnoreEscapeKey(msg) || CDialog::PreTranslateMessage(msg);
}

uintptr_t CKestrumManagerDlg::RestartTimer() {
  const uintptr_t id = SetTimer(kTimer, 1000);
  if (id == 0) WriteLog("Unable to obtain timer");
  return id;
}

void CKestrumManagerDlg::OnQuit() {
  KillTimer(m_timerId);
  const int answer = AppMessageBox(GetLangText(m_config.langId, u"200="), GetLangText(m_config.langId, u"90="),
                                   MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES) {
    EndDialog(kestrum::ui::IDCANCEL);
    return;
  }
  m_timerId = RestartTimer();
}
