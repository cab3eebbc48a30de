#pragma once
// The program's own pictures, drawn by code and looked up by resource id, so that the
// repository holds no opaque image files.
#include <QImage>
#include <QSize>
#include <optional>

namespace kestrum::images {

enum class ImageKind {
    Icon,
    Bitmap
};

// Draws a picture at the requested size (icons) or at its own fixed size (bitmaps, which
// ignore the argument).
using ImagePainter = QImage (*)(QSize requested);

// Registers a painter; returns true so that it can initialise a static in the defining file.
bool RegisterImage(ImageKind kind, int id, ImagePainter painter);

// The picture of that resource, or nothing when no painter is registered under the id.
std::optional<QImage> RenderImage(ImageKind kind, int id, QSize requested = {});

// Whether a painter is registered under the id, without drawing anything.
bool HasImage(ImageKind kind, int id);

}  // namespace kestrum::images

#define KESTRUM_IMAGE_CONCAT2(a, b) a##b
#define KESTRUM_IMAGE_CONCAT(a, b) KESTRUM_IMAGE_CONCAT2(a, b)
#define KESTRUM_REGISTER_IMAGE(kind, id, painter)                                                                      \
    static const bool KESTRUM_IMAGE_CONCAT(kestrumImageRegistered_, __LINE__) =                                        \
        ::kestrum::images::RegisterImage(::kestrum::images::ImageKind::kind, id, painter)
