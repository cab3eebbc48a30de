/*
 * Makes a Qt message box with one OK button from a caption, a text and the icon bits of a style,
 * and can show it modally on the GUI thread.
 */
#include "widgets/PlainMessageBox.h"

#include "core/AppMessageBox.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiThread.h"

std::unique_ptr<QMessageBox> MakePlainMessageBox(const std::u16string& text, const std::u16string& caption,
                                                 unsigned style)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits are looked at; any value other than the four listed leaves the box
    // without an icon.
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    auto box = std::make_unique<QMessageBox>(icon, QString::fromStdU16String(caption), QString::fromStdU16String(text),
                                             QMessageBox::Ok);
    box->setWindowIcon(kestrum::ui::LoadIconResource(128));
    return box;
}

void ShowPlainMessageBox(const std::u16string& text, const std::u16string& caption, unsigned style)
{
    // The box lives only for this exec call and is destroyed when the lambda ends.
    kestrum::ui::RunOnGuiThread([&] { MakePlainMessageBox(text, caption, style)->exec(); });
}
