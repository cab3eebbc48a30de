#pragma once
// Pictures of the message box for visual review: OK and Yes/No boxes, the four icons, a long
// text, a table with a link and an escaped service text, in the language whose texts are given.

#include <QImage>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `text` gives the text of a language key ("91=") in one language.
std::vector<std::pair<std::string, QImage>> RenderMessageBoxGallery(
    const std::function<std::u16string(std::u16string_view key)>& text);
