/*
 * Routes every message box through one process-wide presenter held under a mutex. AppMessageBox
 * reads the settings for the language and builds the request with captions, the line break and
 * extra style bits. It then calls a copy of the presenter. Without a presenter it logs the message
 * and answers with the default button.
 */
#include "core/AppMessageBox.h"

#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "core/WriteLog.h"

#include <mutex>

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;

std::string Printable(const std::u16string& text)
{
    // Text that cannot be converted is logged as "?", so logging never throws.
    try {
        return WideToUtf8(text);
    } catch (const std::exception&) {
        return "?";
    }
}

}  // namespace

MessageBoxPresenter InstallMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard lock(g_presenterMutex);
    // The swap hands the old presenter back through the parameter.
    std::swap(g_presenter, presenter);
    return presenter;
}

std::u16string BreakLongMessageText(std::u16string text)
{
    if (text.size() > 70) {
        // Example: in an 80-character text whose first space at or after index 70 is at 75, "<br>"
        // goes in at 76.
        const auto space = text.find(u' ', 70);
        if (space != std::u16string::npos)
            text.insert(space + 1, u"<br>");
    }
    return text;
}

std::vector<int> MessageBoxButtons(unsigned style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultButton(unsigned style)
{
    const auto buttons = MessageBoxButtons(style);
    // The default-button bits index the button list, and an index out of range falls back to the
    // first button. For example, MB_YESNO | MB_DEFBUTTON2 gives IDNO, and MB_OK | MB_DEFBUTTON3
    // gives IDOK.
    const size_t index = (style & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

int AppMessageBox(std::u16string text, std::u16string caption, unsigned style)
{
    // Every box reads the settings file for the language of its buttons; the loaded language
    // texts win once a language file has been read.
    ConfigData config;
    config.LoadFromFile();

    MessageBoxRequest request;
    request.text = BreakLongMessageText(std::move(text));
    request.caption = std::move(caption);
    request.style = style | MB_TOPMOST | PPMB_NOSOUND;
    request.buttonTexts = {
        {IDOK, GetLangText(config.langId, kButtonClose)},
        {IDCANCEL, GetLangText(config.langId, kButtonCancel)},
        {IDYES, GetLangText(config.langId, kButtonYes)},
        {IDNO, GetLangText(config.langId, kButtonCancel)},
    };

    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        // The presenter is called outside the lock, so a presenter that blocks or installs another
        // does not deadlock other callers.
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(request);

    const int answer = MessageBoxDefaultButton(style);
    WriteLog("Message box (%s): %s -> %d\n", Printable(request.caption).c_str(), Printable(request.text).c_str(),
             answer);
    return answer;
}
