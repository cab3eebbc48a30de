#pragma once
// The settings tab of the main window: a tree of two entries on the left, and on the right
// either the account pages (CManage) or the introduction picture (CHomeView).
#include "core/ConfigData.h"
#include "mainwindow/Appearance.h"
#include "mainwindow/ChangeEmail.h"
#include "mainwindow/ChangePW.h"
#include "platform/ui/Dialog.h"
#include "widgets/TabPageSSL.h"

#include <functional>

class QTreeWidgetItem;

// The account pages in their own tab control: password, e-mail, language.
class CManage : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 140;
    static constexpr int kTabsId = 1014;

    CManage(std::function<bool()> restartApplication, std::function<bool(ConfigData&)> renewAccessToken);

    CTabCtrlSSL* Tabs() const;
    ConfigData m_config;
    CChangePW m_changePw;
    CChangeEmail m_changeEmail;
    CAppearance m_appearance;

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    void OnOK() override {}
    void OnCancel() override {}
};

// The introduction page: one fixed picture over the whole page.
class CHomeView : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 136;
    static constexpr int kPictureId = 1012;
    static constexpr int kPictureBitmap = 139;

    CHomeView();

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;
    void OnOK() override {}
    void OnCancel() override {}
};

class CSettings : public CTabPageSSL {
public:
    static constexpr int kTemplateId = 134;
    static constexpr int kTreeId = 1010;
    static constexpr int kHostId = 1011;

    explicit CSettings(std::function<bool()> restartApplication = {},
                       std::function<bool(ConfigData&)> renewAccessToken = {});

    // (Re)builds the tree and selects its first entry, which shows the account pages.
    void FillTree();

    CHomeView m_homeView;
    CManage m_manage;
    ConfigData m_config;

protected:
    bool OnInitDialog() override;

private:
    void OnTreeSelChanging(QTreeWidgetItem* leaving);
    void OnTreeSelChanged(QTreeWidgetItem* selected);
    // The page an entry's text names (compared with the current texts of kPageAccountManagement then kMenuAbout),
    // null for any other text.
    kestrum::ui::CDialog* PageOf(QTreeWidgetItem* item);
};
