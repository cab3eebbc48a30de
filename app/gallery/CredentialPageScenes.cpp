// The credential list page and the dialogs of its commands.
#include "app/gallery/GalleryScene.h"
#include "app/gallery/pki/TestPki.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/CertificateInstaller.h"
#include "credentials/CertificateViewContent.h"
#include "credentials/KeyContainerName.h"
#include "credentials/LocalDateText.h"
#include "credentials/RemoteKeyProvider.h"
#include "credentials/SystemCertificateStores.h"
#include "credentials/pages/CachSetting.h"
#include "credentials/pages/ChangeAuthInfo.h"
#include "credentials/pages/ListCertView.h"
#include "widgets/CertificateViewDlg.h"

#include <QApplication>
#include <QDialog>

#include <openssl/x509v3.h>

namespace {

// Renders the credential list with two sample credentials: they go into the saved settings for the
// page to read back, and the settings as loaded are saved again at the end. The language id
// changes only the written copy, and the static test PKI keeps the certificates the same from call
// to call.
QImage CredentialPage(int langId)
{
    static TestPki pki;
    ConfigData settings;
    settings.LoadFromFile();
    // A copy, so that `settings` stays as loaded and can be written back afterwards.
    ConfigData shown = settings;
    shown.langId = langId;
    CertStorageEntry entry;
    entry.derEncode = Utf8ToWide(TestCertificateText(pki.endEntity.get()));
    entry.authMode = u"EXPLICIT";
    entry.serialNumber = u"54D2E0A77C1F";
    entry.validFrom = FormatLocalDateText(1735689600);  // 1 January 2025
    entry.validTo = FormatLocalDateText(2082672000);    // 31 December 2035
    entry.MaxAllow = 5;
    entry.SCAL = 2;
    entry.certProfile = u"PERSONAL.1Y";
    entry.certProfileDesc = u"Personal signing certificate, one year";
    entry.purpose = u"SIGNATURE";
    entry.authorizationEmail = u"jane.doe@example.com";
    entry.authorizationPhone = u"+84901234567";
    // The second entry differs only in its certificate and authentication mode, so the list shows
    // one row of each mode.
    CertStorageEntry second = entry;
    second.derEncode = Utf8ToWide(TestCertificateText(pki.twinA.get()));
    second.authMode = u"IMPLICIT";
    shown.certStorage = {entry, second};
    shown.Save();

    CListCertView page;
    QImage picture;
    // When Create fails the image stays empty; the settings are restored either way.
    if (page.Create()) {
        page.FillCertList();
        // Lets pending layout and paint events run, so that the grab shows the filled list.
        QCoreApplication::processEvents();
        picture = page.Window()->grab().toImage();
        page.DestroyWindow();
    }
    settings.Save();
    return picture;
}

// The cache dialog with 3 of at most 5 allowed and caching on; of the three functions given to
// GrabModalRun, the last ends the dialog with IDCANCEL.
QImage CacheSettings(int)
{
    CCachSetting dialog;
    dialog.m_maximum = 5;
    dialog.m_number = 3;
    dialog.m_allowCache = true;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

// Kind 0 starts from an e-mail address, any other kind from a phone number; only step 0 gets a
// first text, and the dialog is ended with code 8.
QImage ContactDialog(int kind, int step)
{
    CChangeAuthInfo dialog;
    dialog.m_kind = kind;
    dialog.m_step = step;
    if (step == 0)
        dialog.m_firstText = kind == 0 ? u"jane.doe@example.com" : u"+84901234567";
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(8); });
}

// The viewer on a signing certificate whose issuers and binding the stores hold, as a double
// click on its row shows it.
QImage CertificateViewer(int)
{
    // Built once per process, so repeated renders show the same issuer chain, key and serial.
    static TestPki pki;
    static const X509Ptr signing =
        MakeTestCertificate({.commonName = "Nguyễn Thị Ánh Tuyết",
                             .issuer = pki.intermediate.get(),
                             .issuerKey = pki.intermediateKey.get(),
                             .key = pki.plainKey.get(),
                             .serial = 0x54D2E0A77C1F,
                             .constraints = TestConstraints::EndEntity,
                             .extensions = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                                            {NID_ext_key_usage, "clientAuth,emailProtection"},
                                            {NID_subject_alt_name, "email:tuyet.nguyen@example.com"}}});
    // The root and intermediate go into the stores before the signing certificate, which is added
    // to the user's My store bound to the remote key provider, replacing a copy that an earlier
    // run left.
    FolderCertificateStores stores = SystemCertificateStores();
    for (const X509* authority : {pki.root.get(), pki.intermediate.get()})
        InstallCaCertificate(TestCertificateText(authority), stores);
    std::error_code error;
    if (auto my = stores.Open(StoreLocation::CurrentUser, "My", error)) {
        if (auto entry = StoreCertificate::FromDer(CertificateDer(signing.get()))) {
            entry->keyProvInfo = RemoteKeyProviderBinding(KeyContainerName(signing.get()));
            my->Add(*entry, AddDisposition::ReplaceExistingInheritProperties);
        }
    }
    // Takes the fields and path from the stores as they are now, so it has to follow the installs
    // above.
    const CertificateViewContent content = MakeCertificateViewContent(signing.get(), stores);
    CCertificateViewDlg dialog;
    dialog.m_fields = content.fields;
    dialog.m_path = content.path;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

}  // namespace

KESTRUM_GALLERY_SCENE("credential_page", CredentialPage);
KESTRUM_GALLERY_SCENE("certificate_viewer", CertificateViewer);
KESTRUM_GALLERY_SCENE("cache_settings", CacheSettings);
// The four contact scenes fix kind and step and ignore the language argument.
KESTRUM_GALLERY_SCENE("credential_email_step0", [](int) { return ContactDialog(0, 0); });
KESTRUM_GALLERY_SCENE("credential_email_step1", [](int) { return ContactDialog(0, 1); });
KESTRUM_GALLERY_SCENE("credential_phone_step0", [](int) { return ContactDialog(1, 0); });
KESTRUM_GALLERY_SCENE("credential_phone_step1", [](int) { return ContactDialog(1, 1); });
