#pragma once
// Text from outside the program (service replies, certificates, notice files) is shown through
// the message box's markup renderer; this keeps it literal text: no tags, no links, no images.

#include <string>
#include <string_view>

// "<" becomes "<<" (the renderer's literal less-than). An ampersand gets an empty tag after it,
// which the renderer ignores, so that no entity can form across it ("&lt;" stays "&lt;").
// Line breaks stay line breaks.
inline std::u16string EscapeHtmlText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (char16_t c : text) {
        if (c == u'<')
            out += u"<<";
        else if (c == u'&')
            out += u"&<>";
        else
            out.push_back(c);
    }
    return out;
}
