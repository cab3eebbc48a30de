// The sign-in dialogs: login, reset entry, approval wait and service settings. The browser
// dialog is left out: its page comes from the identity provider.
#include "app/gallery/GalleryScene.h"
#include "signin/CLogin.h"
#include "signin/CResetPW.h"
#include "signin/CSettingDlg.h"
#include "signin/CWenmoPooling.h"

#include <QDialog>

namespace {

// The login dialog's workers are never started here.
class GalleryLogin : public CLogin {
protected:
    void StartLogin(std::shared_ptr<LoginView>) override {}
    void StartResetPassword(std::shared_ptr<LoginView>) override {}
};

QImage Login(int)
{
    GalleryLogin dialog;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

QImage ResetEntry(int)
{
    CResetPW dialog;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

// The wait without its request: only the dialog is drawn.
class GalleryApprovalWait : public CWenmoPooling {
public:
    using CWenmoPooling::CWenmoPooling;

protected:
    void OnShowWindow(bool) override
    {
        SetDlgItemText(1076, u":\tQuorrin-CA Cloud");
        SetDlgItemText(1074, u":\t3F9A-0C7E");
    }
};

QImage ApprovalWait(int)
{
    GalleryApprovalWait dialog(u"", u"");
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDOK); });
}

QImage ServiceSettings(int)
{
    CSettingDlg dialog(nullptr);
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

}  // namespace

KESTRUM_GALLERY_SCENE("login", Login);
KESTRUM_GALLERY_SCENE("reset_entry", ResetEntry);
KESTRUM_GALLERY_SCENE("approval_wait", ApprovalWait);
KESTRUM_GALLERY_SCENE("service_settings", ServiceSettings);
