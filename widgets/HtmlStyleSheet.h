#pragma once
// The renderer's style sheet: selector -> declarations, and how declarations change a style.

#include "widgets/HtmlColours.h"
#include "widgets/HtmlSizes.h"
#include "widgets/PPTextStyle.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The sheet loaded when no other is given.
std::u16string DefaultHtmlStyleSheet();

class HtmlStyleSheet {
public:
    // Reads the rules of a sheet; a later rule with the same selector replaces the earlier one.
    void Set(std::u16string_view text);
    // Declarations of the exact lower-case selector, or nothing.
    std::optional<std::u16string> Find(std::u16string_view selector) const;

private:
    std::map<std::u16string, std::u16string> m_rules;
};

// What declarations need to resolve sizes and colours.
struct StyleContext {
    SizeContext sizes;
    const std::map<std::u16string, COLORREF>* colours = nullptr;
    bool coloursEnabled = true;
    COLORREF greyed = 0;
};

// A colour value through the colour map, turned to the greyed colour while colours are off.
COLORREF ResolveHtmlColour(std::u16string_view value, COLORREF current, const StyleContext& context);

// Fill effect of a name ("hgradient", ...) or, for other values, a number.
int ParseFillEffect(std::u16string_view value, int current, const StyleContext& context);

// Applies declaration text ("color: red; font-weight: bold") on top of `style`.
void ApplyHtmlDeclarations(std::u16string_view declarations, PPTextStyle& style, const StyleContext& context);
