/*
 * Builds a fixed list of named message-box samples, each a message, caption and style whose texts
 * come from the caller's language lookup, and renders one of them by name. The list is rebuilt on
 * every call, so names and pictures always come from the same entries. A picture is made by
 * turning a request into box parameters and building the box template from them, with no owner
 * window.
 */
#include "widgets/MessageBoxGallery.h"

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "core/TextKeys.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/CPPMessageBoxTemplate.h"

namespace {

// Replaces only the first match, and text without a match comes back unchanged; the lockout
// message, for example, gets its first %d turned into 5.
std::u16string Replace(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    if (const auto at = text.find(from); at != std::u16string::npos)
        text.replace(at, from.size(), to);
    return text;
}

struct Entry {
    std::string name;
    std::u16string message;
    std::u16string caption;
    unsigned style;
};

std::vector<Entry> Entries(const GalleryTexts& text)
{
    // This text goes through EscapeHtmlText, while the table sample's markup is passed on as it
    // is.
    const std::u16string serviceText =
        u"Refused by the service: <a href=\"https://evil.example/\">renew here</a> & <b>retry</b>";
    std::vector<Entry> entries = {
        {"ok_error", text(kErrorServiceUnreachable), text(kCaptionError), MB_OK | MB_ICONERROR},
        {"yesno_question", text(kAskSignOut), text(kCaptionConfirm), MB_YESNO | MB_ICONQUESTION},
        {"ok_exclamation", Replace(text(kErrorLockedOut), u"%d", u"5"), text(kCaptionError),
         MB_OK | MB_ICONEXCLAMATION},
        {"ok_information", text(kTextPasswordChanged), text(kCaptionSuccess), MB_OK | MB_ICONINFORMATION},
        {"yesno_long_text",
         text(kAskResetPassword) + u" " + text(kErrorServiceUnreachable) + u" " + text(kAskRestartForLanguage),
         text(kCaptionConfirm), MB_YESNO | MB_ICONQUESTION},
        {"table_link",
         // Plain text first: the line-break rule then falls into it, not into a tag.
         text(kErrorServiceUnreachable) + u" " + text(kTextPassphraseChanged)
             + u"<br><table border=1 cellspacing=2 cellpadding=3 bordercolor=#a0a0a0>"
               u"<tr><td bgcolor=#dce6f2>ID</td><td>QC-2026-00042</td></tr>"
               u"<tr><td bgcolor=#dce6f2>Web</td><td><a href=\"https://quorrin-ca.example/help\">"
               u"quorrin-ca.example/help</a></td></tr></table>",
         text(kCaptionSuccess), MB_OK | MB_ICONINFORMATION},
        {"escaped_service_text", EscapeHtmlText(serviceText), text(kCaptionError), MB_OK | MB_ICONERROR},
    };

    return entries;
}

}  // namespace

std::vector<std::string> MessageBoxGalleryNames()
{
    std::vector<std::string> names;
    // Names do not depend on the language, so the list is built with a lookup that returns empty
    // text for every key.
    for (const auto& e : Entries([](std::u16string_view) { return std::u16string(); }))
        names.push_back(e.name);
    return names;
}

QImage RenderMessageBoxGalleryPicture(const std::string& name, const GalleryTexts& text,
                                      const std::function<QImage(QWidget*)>& grab)
{
    // A linear search by name; an unknown name falls through to a null image.
    for (const auto& e : Entries(text)) {
        if (e.name != name)
            continue;
        // The same request AppMessageBox builds.
        MessageBoxRequest request;
        request.text = BreakLongMessageText(e.message);
        request.caption = e.caption;
        // The topmost and no-sound flags are always added to the sample's own style.
        request.style = e.style | MB_TOPMOST | PPMB_NOSOUND;
        request.buttonTexts = {{IDOK, text(kButtonClose)},
                               {IDCANCEL, text(kButtonCancel)},
                               {IDYES, text(kButtonYes)},
                               {IDNO, text(kButtonCancel)}};
        // captions is passed in by reference and stays in scope until the box built from params
        // has been grabbed.
        std::map<unsigned, PPMsgBoxText> captions;
        PPMessageBoxParams params = MessageBoxParamsFor(request, captions);
        params.hParentWnd = nullptr;
        CPPMessageBoxTemplate box(params);
        // An empty grab function makes the box take its own picture.
        return grab ? grab(&box) : box.grab().toImage();
    }
    return {};
}
