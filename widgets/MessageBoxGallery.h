#pragma once
// Pictures of the message box for visual review: OK and Yes/No boxes, the four icons, a long
// text, a table with a link and an escaped service text, in the language whose texts are given.

#include <QImage>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// `text` gives the text of a language key (kCaptionError) in one language.
using GalleryTexts = std::function<std::u16string(std::u16string_view key)>;

// The names of the pictures, in gallery order.
std::vector<std::string> MessageBoxGalleryNames();

class QWidget;

// One picture by name (a null image for an unknown name), taken by `grab` (the box's own
// picture when none is given).
QImage RenderMessageBoxGalleryPicture(const std::string& name, const GalleryTexts& text,
                                      const std::function<QImage(QWidget*)>& grab = {});
