// The wait notice and the input dialog.
#include "app/gallery/GalleryScene.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "widgets/GetInputDlg.h"
#include "widgets/WaitDialog.h"

#include <QApplication>
#include <QDialog>

namespace {

// The notice is not run modally: it is built, given one round of event processing to paint, and
// its window is grabbed directly, so it gets no caption bar. The notice receives the address of
// the local `running` flag.
QImage WaitNotice(int langId)
{
    const std::u16string text = GetLangText(langId, kTextWorking);
    int running = 1;
    CWaitDialog notice(&running, text.c_str(), text.c_str());
    QCoreApplication::processEvents();
    return notice.Window()->grab().toImage();
}

QImage InputDialog(int)
{
    CGetInputDlg dialog;
    // Set before DoModal, so the value is already in place when GrabModalRun takes the picture
    // during the run.
    dialog.m_value = 2;
    return GrabModalRun([&] { return dialog.DoModal(); }, [&] { return dialog.Window(); },
                        [&] { dialog.EndDialog(kestrum::ui::IDCANCEL); });
}

}  // namespace

KESTRUM_GALLERY_SCENE("wait_notice", WaitNotice);
KESTRUM_GALLERY_SCENE("input_dialog", InputDialog);
