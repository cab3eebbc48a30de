#include "platform/ui/ResourceImages.h"

#include "resources/images/ImageRegistry.h"

namespace kestrum::ui {

QIcon LoadIconResource(int id) {
  using kestrum::images::ImageKind;
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    auto image = kestrum::images::RenderImage(ImageKind::Icon, id, QSize(size, size));
    if (!image) return QIcon();
    icon.addPixmap(QPixmap::fromImage(*image));
  }
  return icon;
}

std::optional<QPixmap> LoadBitmapResource(int id) {
  auto image = kestrum::images::RenderImage(kestrum::images::ImageKind::Bitmap, id);
  if (!image) return std::nullopt;
  return QPixmap::fromImage(*image);
}

}  // namespace kestrum::ui
