#pragma once
// Preparing a markup text before layout: entities, carriage returns, line feeds and tabs.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The entity map in its replacement order (ordinal order of the names).
const std::vector<std::pair<std::u16string, std::u16string>>& HtmlEntityMap();

// Replaces the entities one after the other over the whole text, drops carriage returns and,
// with `convertLineBreaks`, turns line feeds into "<br>" and tabs into "<t>" (else drops them).
std::u16string PrepareHtmlText(std::u16string_view text, bool convertLineBreaks = true);
