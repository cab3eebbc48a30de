#pragma once
// The wait dialog of the mobile-app approval: shows the application name and the verification
// code while its worker's request is held by the service, steps a progress bar every half
// second, and ends itself (IDOK) on the first tick after the request has finished. Cancel and
// the close box only cancel the request; Escape does nothing.
#include <QCursor>
#include <QIcon>

#include <string>

#include "core/ConfigData.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnedThread.h"

class CWenmoPooling : public kestrum::ui::CDialog {
public:
    CWenmoPooling(std::u16string applicationText, std::u16string codeText);
    // A request still held is cancelled and waited for.
    ~CWenmoPooling() override;

    static constexpr uintptr_t kTimerId = 1224;
    // The web page both store badges open.
    static constexpr const char* kAppPage = "https://www.quorrin-ca.vn/wenmo";

    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnTimer(uintptr_t id) override;
    void OnCancel() override;
    void OnClose() override;

private:
    bool OverBadge(const QPoint& globalPos) const;

    std::u16string m_firstText;
    std::u16string m_secondText;
    ConfigData m_config;
    bool m_firstShow = false;
    uintptr_t m_timerId = 0;
    QIcon m_icon;
    kestrum::ui::OwnedThread m_request;
};
