#pragma once
// Icons and bitmaps of the program's resources, by resource id.
#include <QIcon>
#include <QPixmap>

#include <optional>

namespace kestrum::ui {

// The icon resource (drawn at the usual sizes the first time its pictures are asked for); a null
// icon when there is none.
QIcon LoadIconResource(int id);

// Whether there is a bitmap resource of that id (nothing is drawn).
bool HasBitmapResource(int id);

// The bitmap resource at its own size; nothing when there is none.
std::optional<QPixmap> LoadBitmapResource(int id);

}  // namespace kestrum::ui
