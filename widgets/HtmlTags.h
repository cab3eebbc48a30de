#pragma once
// Tokens, tags and attributes of the markup.

#include <optional>
#include <string>
#include <string_view>

enum HtmlTagId {
    TAG_NONE = 0,
    TAG_BOLD = 1,
    TAG_ITALIC = 2,
    TAG_UNDERLINE = 3,
    TAG_STRIKEOUT = 4,
    TAG_FONT = 5,
    TAG_HLINE = 6,
    TAG_NEWLINE = 7,
    TAG_TABULATION = 8,
    TAG_LEFT = 9,
    TAG_CENTER = 10,
    TAG_RIGHT = 11,
    TAG_JUSTIFY = 12,
    TAG_BASELINE = 13,
    TAG_TOP = 14,
    TAG_VCENTER = 15,
    TAG_BOTTOM = 16,
    TAG_BITMAP = 17,
    TAG_ICON = 18,
    TAG_IMAGELIST = 19,
    TAG_STRING = 20,
    TAG_NEWSTYLE = 21,
    TAG_SPAN = 22,
    TAG_HYPERLINK = 23,
    // Structure tags, cut out before the text pass.
    TAG_TABLE = 100,
    TAG_ROW = 101,
    TAG_CELL = 102,
};

// Tag id of an exact (case-sensitive) tag name; TAG_NONE for an unknown one.
HtmlTagId FindHtmlTag(std::u16string_view name);

struct HtmlToken {
    bool isTag = false;
    std::u16string text;  // text with "<<" resolved, or the tag's inside without "<" and ">"
    size_t begin = 0;     // position of the token in the text
    size_t end = 0;       // position after it
};

// Reads the token at `pos`; false at the end of the text.
bool NextHtmlToken(std::u16string_view text, size_t pos, HtmlToken& token);

// Tag name (up to the first space or "="), with a leading "/" when closing.
std::u16string_view HtmlTagName(std::u16string_view tag);

// Value of an attribute of a tag (empty for an attribute without "="), or nothing.
std::optional<std::u16string> HtmlTagAttribute(std::u16string_view tag, std::u16string_view name);

// The count written after a "br" or "t" tag's name (after one separating character), or 1.
int HtmlTagCount(std::u16string_view tag);
