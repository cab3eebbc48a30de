/*
 * Splits prepared markup into text and tag tokens, and reads the parts of a tag. NextHtmlToken
 * returns each token with the index just past it, which serves as the start of the next token. Tag
 * tokens carry the text between the angle brackets. HtmlTagName, HtmlTagAttribute and HtmlTagCount
 * read the name, attribute values and a number from that text, and FindHtmlTag maps the name to an
 * HtmlTagId.
 */
#include "widgets/HtmlTags.h"

#include <map>

HtmlTagId FindHtmlTag(std::u16string_view name)
{
    // Names are matched exactly and case-sensitively. Several names share an id ("i" and "em",
    // "middle" and "vcenter", and all the style-sheet element names under TAG_NEWSTYLE). A name
    // with a leading '/' finds nothing.
    static const std::map<std::u16string_view, HtmlTagId> tags = {
        {u"b", TAG_BOLD},          {u"i", TAG_ITALIC},         {u"em", TAG_ITALIC},         {u"u", TAG_UNDERLINE},
        {u"s", TAG_STRIKEOUT},     {u"strike", TAG_STRIKEOUT}, {u"font", TAG_FONT},         {u"hr", TAG_HLINE},
        {u"br", TAG_NEWLINE},      {u"t", TAG_TABULATION},     {u"left", TAG_LEFT},         {u"center", TAG_CENTER},
        {u"right", TAG_RIGHT},     {u"justify", TAG_JUSTIFY},  {u"baseline", TAG_BASELINE}, {u"top", TAG_TOP},
        {u"vcenter", TAG_VCENTER}, {u"middle", TAG_VCENTER},   {u"bottom", TAG_BOTTOM},     {u"bmp", TAG_BITMAP},
        {u"icon", TAG_ICON},       {u"ilst", TAG_IMAGELIST},   {u"string", TAG_STRING},     {u"body", TAG_NEWSTYLE},
        {u"h1", TAG_NEWSTYLE},     {u"h2", TAG_NEWSTYLE},      {u"h3", TAG_NEWSTYLE},       {u"h4", TAG_NEWSTYLE},
        {u"h5", TAG_NEWSTYLE},     {u"h6", TAG_NEWSTYLE},      {u"code", TAG_NEWSTYLE},     {u"pre", TAG_NEWSTYLE},
        {u"big", TAG_NEWSTYLE},    {u"small", TAG_NEWSTYLE},   {u"sub", TAG_NEWSTYLE},      {u"sup", TAG_NEWSTYLE},
        {u"span", TAG_SPAN},       {u"a", TAG_HYPERLINK},      {u"table", TAG_TABLE},       {u"tr", TAG_ROW},
        {u"td", TAG_CELL},
    };
    const auto it = tags.find(name);
    return it == tags.end() ? TAG_NONE : it->second;
}

bool NextHtmlToken(std::u16string_view text, size_t pos, HtmlToken& token)
{
    if (pos >= text.size())
        return false;
    // The token is reset first, so no text from a previous call is carried over.
    token = HtmlToken{};
    token.begin = pos;
    // A '<' opens a tag unless it is doubled. An unclosed tag runs to the end of the text, and
    // `end` points just past the '>'. Example: in "a<<b<i>" the first token is the text "a<b" from
    // 0 to 4, and the second is the tag "i" from 4 to 7.
    if (text[pos] == u'<' && !(pos + 1 < text.size() && text[pos + 1] == u'<')) {
        const size_t close = text.find(u'>', pos + 1);
        const size_t end = close == std::u16string_view::npos ? text.size() : close;
        token.isTag = true;
        token.text.assign(text.substr(pos + 1, end - pos - 1));
        token.end = close == std::u16string_view::npos ? text.size() : close + 1;
        return true;
    }
    // Text up to the next "<" that is not doubled; "<<" is a literal "<".
    while (pos < text.size()) {
        if (text[pos] == u'<') {
            if (pos + 1 < text.size() && text[pos + 1] == u'<') {
                token.text.push_back(u'<');
                pos += 2;
                continue;
            }
            break;
        }
        token.text.push_back(text[pos++]);
    }
    token.end = pos;
    return true;
}

std::u16string_view HtmlTagName(std::u16string_view tag)
{
    // The name ends at the first space or '=': "font color=red" gives "font". A closing tag keeps
    // its slash, as in "/font".
    const size_t end = tag.find_first_of(u" =");
    return tag.substr(0, end);
}

std::optional<std::u16string> HtmlTagAttribute(std::u16string_view tag, std::u16string_view name)
{
    // Attributes are read in order after the name. A value is either quoted with ' or " (an
    // unclosed quote runs to the end) or runs to the next space. Spaces around '=' are allowed,
    // and an attribute without '=' has an empty value. The first exact name match is returned; for
    // `font color="#ff0000" size=3`, "size" gives "3".
    size_t pos = HtmlTagName(tag).size();
    while (pos < tag.size()) {
        while (pos < tag.size() && tag[pos] == u' ')
            ++pos;
        if (pos >= tag.size())
            break;
        const size_t nameEnd = std::min(tag.find_first_of(u" =", pos), tag.size());
        const std::u16string_view attr = tag.substr(pos, nameEnd - pos);
        pos = nameEnd;
        size_t look = pos;
        while (look < tag.size() && tag[look] == u' ')
            ++look;
        std::u16string value;
        if (look < tag.size() && tag[look] == u'=') {
            pos = look + 1;
            while (pos < tag.size() && tag[pos] == u' ')
                ++pos;
            if (pos < tag.size() && (tag[pos] == u'"' || tag[pos] == u'\'')) {
                const char16_t quote = tag[pos];
                const size_t close = tag.find(quote, pos + 1);
                const size_t end = close == std::u16string_view::npos ? tag.size() : close;
                value.assign(tag.substr(pos + 1, end - pos - 1));
                pos = close == std::u16string_view::npos ? tag.size() : close + 1;
            } else {
                const size_t end = std::min(tag.find(u' ', pos), tag.size());
                value.assign(tag.substr(pos, end - pos));
                pos = end;
            }
        }
        if (attr.empty() && pos == nameEnd && look == nameEnd)
            ++pos;  // a stray "=" or similar: step over it
        if (attr == name)
            return value;
    }
    return std::nullopt;
}

int HtmlTagCount(std::u16string_view tag)
{
    const size_t nameLength = HtmlTagName(tag).size();
    // A tag that is only its name, or its name plus one character, counts 1.
    if (tag.size() <= nameLength + 1)
        return 1;
    int count = 0;
    bool any = false;
    // Digits start one character after the name, whatever that character is. "t 3" and "t=3" give
    // 3, "t 0" gives 0, and no digits gives 1.
    for (size_t i = nameLength + 1; i < tag.size() && tag[i] >= u'0' && tag[i] <= u'9'; ++i) {
        count = count * 10 + (tag[i] - u'0');
        any = true;
        // Stopping as soon as the count passes 1000 keeps it far from int overflow: "t 99999"
        // reads 9999.
        if (count > 1000)
            break;
    }
    return any ? count : 1;
}
