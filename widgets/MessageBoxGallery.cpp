#include "widgets/MessageBoxGallery.h"

#include "core/AppMessageBox.h"
#include "core/HtmlEscape.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/CPPMessageBoxTemplate.h"

namespace {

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
    const std::u16string serviceText =
        u"Refused by the service: <a href=\"https://evil.example/\">renew here</a> & <b>retry</b>";
    const std::vector<Entry> entries = {
        {"ok_error", text(u"226="), text(u"91="), MB_OK | MB_ICONERROR},
        {"yesno_question", text(u"258="), text(u"90="), MB_YESNO | MB_ICONQUESTION},
        {"ok_exclamation", Replace(text(u"255="), u"%d", u"5"), text(u"91="), MB_OK | MB_ICONEXCLAMATION},
        {"ok_information", text(u"252="), text(u"92="), MB_OK | MB_ICONINFORMATION},
        {"yesno_long_text", text(u"246=") + u" " + text(u"226=") + u" " + text(u"259="), text(u"90="),
         MB_YESNO | MB_ICONQUESTION},
        {"table_link",
         // Plain text first: the line-break rule then falls into it, not into a tag.
         text(u"226=") + u" " + text(u"231=") + u"<br><table border=1 cellspacing=2 cellpadding=3 bordercolor=#a0a0a0>"
                         u"<tr><td bgcolor=#dce6f2>ID</td><td>QC-2026-00042</td></tr>"
                         u"<tr><td bgcolor=#dce6f2>Web</td><td><a href=\"https://quorrin-ca.example/help\">"
                         u"quorrin-ca.example/help</a></td></tr></table>",
         text(u"92="), MB_OK | MB_ICONINFORMATION},
        {"escaped_service_text", EscapeHtmlText(serviceText), text(u"91="), MB_OK | MB_ICONERROR},
    };

    return entries;
}

}  // namespace

std::vector<std::string> MessageBoxGalleryNames()
{
    std::vector<std::string> names;
    for (const auto& e : Entries([](std::u16string_view) { return std::u16string(); }))
        names.push_back(e.name);
    return names;
}

QImage RenderMessageBoxGalleryPicture(const std::string& name, const GalleryTexts& text,
                                      const std::function<QImage(QWidget*)>& grab)
{
    for (const auto& e : Entries(text)) {
        if (e.name != name)
            continue;
        // The same request AppMessageBox builds.
        MessageBoxRequest request;
        request.text = BreakLongMessageText(e.message);
        request.caption = e.caption;
        request.style = e.style | MB_TOPMOST | PPMB_NOSOUND;
        request.buttonTexts = {{IDOK, text(u"84=")}, {IDCANCEL, text(u"50=")}, {IDYES, text(u"36=")},
                               {IDNO, text(u"50=")}};
        std::map<unsigned, PPMsgBoxText> captions;
        PPMessageBoxParams params = MessageBoxParamsFor(request, captions);
        params.hParentWnd = nullptr;
        CPPMessageBoxTemplate box(params);
        return grab ? grab(&box) : box.grab().toImage();
    }
    return {};
}
