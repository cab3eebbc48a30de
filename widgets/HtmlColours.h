#pragma once
// Colour names and colour values of the markup.

#include "platform/ui/DrawSurface.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

using SysColorFn = std::function<COLORREF(int index)>;

// Name -> colour: the 140 keywords of CSS colours plus the 28 system colour names, the latter
// read once through `sysColor` when the map is built.
std::map<std::u16string, COLORREF> BuildHtmlColourMap(const SysColorFn& sysColor);

// A colour value: "#RRGGBB", a number used as a COLORREF, or a name; anything else (and an
// empty value) keeps `current`.
COLORREF ParseHtmlColour(std::u16string_view value, COLORREF current, const std::map<std::u16string, COLORREF>& names);
