#pragma once
// A scene of the gallery: draws one dialog in the active language and returns its picture.
// Register with KESTRUM_GALLERY_SCENE("file-name", function) in any source of this folder.
#include <QImage>

class CKestrumManagerDlg;

#include <functional>
#include <string>
#include <vector>

struct GalleryScene {
    std::string name;
    std::function<QImage(int langId)> draw;
};

std::vector<GalleryScene>& GalleryScenes();
bool RegisterGalleryScene(std::string name, std::function<QImage(int langId)> draw);

// Height of the caption bar GrabWithCaption draws above a window's picture.
inline constexpr int kGalleryCaptionHeight = 26;

// The picture of a window with a plain caption bar carrying its title drawn above it (offscreen
// windows have no frame), or without one for a window that has no caption.
QImage GrabWithCaption(QWidget* window);

// Shows a dialog that runs modally, lets it paint, takes its picture and ends it.
QImage GrabModalRun(const std::function<int()>& runModal, const std::function<QWidget*()>& window,
                    const std::function<void()>& end);

// The main window after its first display, with `arrange` applied before the picture is taken.
// The gallery's settings hold a valid sign-in, so the first display asks for nothing; the
// credential list is filled from the settings instead of a service.
QImage GrabMainWindow(const std::function<void(CKestrumManagerDlg&)>& arrange);

#define KESTRUM_GALLERY_CONCAT2(a, b) a##b
#define KESTRUM_GALLERY_CONCAT(a, b) KESTRUM_GALLERY_CONCAT2(a, b)
#define KESTRUM_GALLERY_SCENE(name, draw)                                                                              \
    static const bool KESTRUM_GALLERY_CONCAT(kestrumGalleryScene_, __LINE__) = RegisterGalleryScene(name, draw)
