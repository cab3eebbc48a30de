/*
 * Builds the sign-on dialog from template 161, with its control 1013 created as a web view whose
 * page is an SsoWebPage. OnInitDialog then loads the stored address into that view, and
 * PreTranslateMessage passes every message through IgnoreEscapeKey.
 */
#include "signin/browser/CloginSSODlg.h"

#include <QDialog>
#include <QUrl>
#include <QWebEngineView>

#include "platform/ui/ResourceImages.h"
#include "signin/browser/SsoWebPage.h"
#include "widgets/IgnoreEscapeKey.h"

namespace {
constexpr int kBrowser = 1013;
}

CloginSSODlg::CloginSSODlg(std::u16string url)
    : CDialog(161), m_url(std::move(url)), m_icon(kestrum::ui::LoadIconResource(128))
{
    SetControlFactory(kBrowser, [](const kestrum::ui::ControlTemplate&, QWidget* parent) -> QWidget* {
        auto* view = new QWebEngineView(parent);
        view->setPage(new SsoWebPage(view));
        return view;
    });
}

bool CloginSSODlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(u"Login SSO");
    Window()->setWindowIcon(m_icon);
    // If the control was not created, no page is loaded and the dialog stays blank.
    if (auto* view = Item<QWebEngineView>(kBrowser))
        view->load(QUrl(QString::fromStdU16String(m_url)));
    return true;
}

bool CloginSSODlg::PreTranslateMessage(const kestrum::ui::Msg& msg)
{
    return IgnoreEscapeKey(msg);
}
