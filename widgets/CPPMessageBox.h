#pragma once
// The program's HTML message box: a modal box whose text is drawn by the HTML-subset renderer,
// with the standard icon beside it and buttons captioned in the active language.

#include "widgets/PPMessageBoxParams.h"

#include <map>
#include <string>

class CPPMessageBox {
public:
    CPPMessageBox() = default;
    virtual ~CPPMessageBox() = default;

    // The holder's own captions and texts, used when Show is given no block.
    void SetCustomButtonText(unsigned buttonId, std::u16string caption) { m_captions[buttonId] = std::move(caption); }
    void SetCaption(std::u16string caption) { m_caption = std::move(caption); }
    void SetText(std::u16string text) { m_text = std::move(text); }
    void SetStyle(unsigned style) { m_style = style; }
    void SetHeaderText(std::u16string text) { m_header = std::move(text); }
    void SetFooterText(std::u16string text) { m_footer = std::move(text); }
    void SetButtonTextId(unsigned buttonId, unsigned stringId)
    {
        m_localTexts[buttonId] = PPMsgBoxText::FromId(stringId);
    }

    // Shows the box modally (on the GUI thread) and returns the pressed button's id.
    int Show(const PPMessageBoxParams* params = nullptr);

private:
    std::map<unsigned, PPMsgBoxText> m_captions;
    std::map<unsigned, PPMsgBoxText> m_localTexts;  // second map: captions given by id
    std::u16string m_caption;
    std::u16string m_text;
    std::u16string m_header;
    std::u16string m_footer;
    unsigned m_style = MB_ICONEXCLAMATION;
};

// The box itself: suppression lookup, sound, the modal run. 2 when no box can be made.
int ShowPPMessageBox(const PPMessageBoxParams* params);

// Installs the box as AppMessageBox's presenter. Callable from any thread: a worker waits
// while the box runs on the GUI thread.
void InstallCPPMessageBoxPresenter();

// What the presenter shows for a request (used by the presenter and by the gallery).
PPMessageBoxParams MessageBoxParamsFor(const MessageBoxRequest& request, std::map<unsigned, PPMsgBoxText>& captionMap);
