/*
 * Shows the program's HTML message box modally and routes requests to it. CPPMessageBox::Show
 * either forwards a caller's parameter block or builds one from the holder's own fields.
 * ShowPPMessageBox fills in the owner window and caption, checks a stored "do not show again"
 * answer, then runs CPPMessageBoxTemplate inside a modal-loop registration. The installed
 * presenter turns a MessageBoxRequest into parameters and runs the box on the GUI thread, so any
 * thread may call it.
 */
#include "widgets/CPPMessageBox.h"

#include "core/WriteLog.h"
#include "platform/ui/QtDrawSurface.h"
#include "platform/ui/UiThread.h"
#include "widgets/CPPMessageBoxTemplate.h"
#include "widgets/MessageBoxSuppression.h"

#include <QApplication>
#include <QWidget>

COLORREF DefaultButtonFaceColour()
{
    // The system button-face colour as the Qt layer supplies it.
    return QtSysColor(COLOR_BTNFACE);
}

int CPPMessageBox::Show(const PPMessageBoxParams* params)
{
    if (params)
        return ShowPPMessageBox(params);
    PPMessageBoxParams own;
    own.lpszCaption = m_caption;
    own.lpszText = m_text;
    own.dwStyle = m_style;
    if (!m_header.empty()) {
        own.lpszHeaderText = m_header;
        // A height of 1 turns the header area on; the template uses the larger of this and the
        // measured header height.
        own.nHeaderHeight = 1;
    }
    if (!m_footer.empty())
        own.lpszMoreInfo = m_footer;
    // Start from the id-based captions, then let the literal captions override them. If id 1 has
    // both SetButtonTextId(1, 5) and SetCustomButtonText(1, u"Go"), the button shows "Go".
    std::map<unsigned, PPMsgBoxText> captions = m_localTexts;
    for (const auto& [id, text] : m_captions)
        captions[id] = text;
    // The pointer refers to the local map, which stays alive until ShowPPMessageBox returns.
    own.pLocalBtnText = &captions;
    return ShowPPMessageBox(&own);
}

int ShowPPMessageBox(const PPMessageBoxParams* source)
{
    // Without a widget application there is nothing to show, so the call counts as Cancel.
    if (!source || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return IDCANCEL;
    PPMessageBoxParams params = *source;

    // Owner: the active window (its modal pop-up when one is open).
    if (!params.hParentWnd) {
        params.hParentWnd = QApplication::activeModalWidget();
        if (!params.hParentWnd)
            params.hParentWnd = QApplication::activeWindow();
    }
    // Caption: the owner's title, else "Error".
    std::u16string caption;
    // An explicit caption text wins; otherwise the id is loaded through hInstanceStrings unless
    // PPMB_NORESOURCE is set. The owner's title is cut to 260 characters.
    if (params.lpszCaption.text)
        caption = *params.lpszCaption.text;
    else if (params.lpszCaption.id != 0 && !(params.dwStyle & PPMB_NORESOURCE) && params.hInstanceStrings)
        caption = params.hInstanceStrings(params.lpszCaption.id);
    if (caption.empty() && params.hParentWnd)
        caption = params.hParentWnd->window()->windowTitle().left(260).toStdU16String();
    if (caption.empty())
        caption = u"Error";
    params.lpszCaption = caption;

    // A stored answer is returned as stored, including the checked flag that
    // CPPMessageBoxTemplate::End adds, and no box is shown.
    if ((params.dwStyle & PPMB_DONOTSHOWAGAIN) && !params.lpszModuleName.empty())
        if (const auto stored =
                ReadMessageBoxSuppression(params.lpszModuleName, params.lpszCompanyName, params.dwMsgId))
            return static_cast<int>(*stored);

    if (!(params.dwStyle & PPMB_NOSOUND))
        QApplication::beep();

    // A quit posted to the windowing layer ends this loop too, as it ends every modal loop.
    if (kestrum::ui::IsQuitPosted())
        return -1;
    CPPMessageBoxTemplate box(params);
    // While the box runs, the registration can end it with -1.
    kestrum::ui::ModalLoopRegistration registration([&box] { box.done(-1); });
    return box.exec();
}

PPMessageBoxParams MessageBoxParamsFor(const MessageBoxRequest& request, std::map<unsigned, PPMsgBoxText>& captionMap)
{
    // params.pLocalBtnText points into captionMap, so the caller must keep the map alive as long
    // as the returned parameters are used.
    captionMap.clear();
    for (const auto& [id, text] : request.buttonTexts)
        captionMap[static_cast<unsigned>(id)] = text;
    PPMessageBoxParams params;
    params.lpszModuleName = u"KESTRUM";
    params.lpszCompanyName = u"Draxen";
    params.hParentWnd = QApplication::activeWindow();  // the window in the foreground
    params.lpszCaption = request.caption;
    params.lpszText = request.text;
    params.dwStyle = request.style;
    params.pLocalBtnText = &captionMap;
    return params;
}

namespace {

int PresentOnGuiThread(const MessageBoxRequest& request)
{
    std::map<unsigned, PPMsgBoxText> captions;
    const PPMessageBoxParams params = MessageBoxParamsFor(request, captions);
    CPPMessageBox box;
    return box.Show(&params);
}

int Present(const MessageBoxRequest& request)
{
    // Without a window system the request is only logged, and the style's default button is
    // returned as if it had been pressed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        WriteLog("Message box without a window system: %s\n",
                 QString::fromStdU16String(request.text).toUtf8().constData());
        return MessageBoxDefaultButton(request.style);
    }
    // A worker waits here while the box runs on the GUI thread.
    return kestrum::ui::RunOnGuiThread([&] { return PresentOnGuiThread(request); });
}

}  // namespace

void InstallCPPMessageBoxPresenter()
{
    InstallMessageBoxPresenter(Present);
}
