#pragma once
// The single sign-on browser: the identity provider's pages in an embedded web view, created
// only when the dialog opens. The redirect listener ends it with IDOK; the close box gives
// IDCANCEL; Escape does nothing.
#include <QIcon>

#include <memory>
#include <mutex>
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

// The browser of one single sign-on at a time, as the session drives it (SsoBrowser in
// OAuth2Session.h): Run shows the dialog modally and returns its end code, IDOK only when End
// closed it; End may come from any thread and does nothing when no browser is showing.
class SsoBrowserWindow {
public:
    int Run(const std::u16string& url);
    void End();

private:
    std::mutex m_mutex;
    std::shared_ptr<CloginSSODlg> m_dialog;  // the one showing, guarded by m_mutex
};
