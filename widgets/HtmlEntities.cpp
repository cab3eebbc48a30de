/*
 * Decodes a fixed set of named entities and normalises line-break characters before a markup text
 * is tokenised. HtmlEntityMap builds its replacement list once, in sorted name order.
 * PrepareHtmlText runs each replacement over the whole text, then converts line feeds and tabs
 * into the "<br>" and "<t>" tags that FindHtmlTag knows.
 */
#include "widgets/HtmlEntities.h"

#include <algorithm>
#include <map>

const std::vector<std::pair<std::u16string, std::u16string>>& HtmlEntityMap()
{
    // Built on the first call only; later calls return the same vector. The "&lt;" entry yields
    // "<<", which NextHtmlToken reads as a literal "<" rather than as the start of a tag.
    static const std::vector<std::pair<std::u16string, std::u16string>> map = [] {
        // An ordered map gives the ordinal order the replacements run in.
        const std::map<std::u16string, std::u16string> m = {
            {u"&amp;", u"&"},        {u"&gt;", u">"},        {u"&lt;", u"<<"},         {u"&quot;", u"\""},
            {u"&nbsp;", u" "},       {u"&para;", u"\u00B6"}, {u"&iquest;", u"\u00BF"}, {u"&pound;", u"\u00A3"},
            {u"&copy;", u"\u00A9"},  {u"&reg;", u"\u00AE"},  {u"&bull;", u"\u2022"},   {u"&euro;", u"\u20AC"},
            {u"&trade;", u"\u2122"},
        };
        return std::vector<std::pair<std::u16string, std::u16string>>(m.begin(), m.end());
    }();
    return map;
}

namespace {

// Replaces non-overlapping matches from left to right. Each search resumes after the previous
// match in the original text, so text inserted from `to` is never searched again.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::u16string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos, std::u16string::npos);
    text = std::move(out);
}

}  // namespace

std::u16string PrepareHtmlText(std::u16string_view source, bool convertLineBreaks)
{
    std::u16string text(source);
    // The '&' test skips the remaining passes once no entity can be left.
    for (const auto& [name, replacement] : HtmlEntityMap())
        if (text.find(u'&') != std::u16string::npos)
            ReplaceAll(text, name, replacement);
    // Carriage returns go first, so a "\r\n" pair leaves only the single "<br>" of its line feed.
    std::erase(text, u'\r');
    if (convertLineBreaks) {
        ReplaceAll(text, u"\n", u"<br>");
        ReplaceAll(text, u"\t", u"<t>");
    } else {
        std::erase(text, u'\n');
        std::erase(text, u'\t');
    }
    return text;
}
