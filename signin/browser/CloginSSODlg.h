#pragma once
// The single sign-on browser: the identity provider's pages in an embedded web view. It lives in
// the sign-on browser program (SsoBrowserMain.cpp), never in the tray program. The sign-on ends
// it with IDOK; the close box gives IDCANCEL; Escape does nothing. Its page goes to web
// addresses only (SsoWebPage).
#include <QIcon>

#include <string>

#include "platform/ui/Dialog.h"

class CloginSSODlg : public kestrum::ui::CDialog {
public:
    explicit CloginSSODlg(std::u16string url);

    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;

protected:
    bool OnInitDialog() override;

private:
    std::u16string m_url;
    QIcon m_icon;
};
