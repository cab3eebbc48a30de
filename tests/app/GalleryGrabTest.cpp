// How the gallery takes the picture of a dialog during its modal run.
#include "app/gallery/GalleryScene.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(GalleryGrabTest, ThePictureIsTakenDuringTheRunWhichItThenEnds)
{
    QDialog dialog;
    dialog.resize(120, 80);
    dialog.setWindowTitle(QStringLiteral("Scene"));
    int ended = 0;
    const QImage picture = GrabModalRun([&] { return dialog.exec(); }, [&]() -> QWidget* { return &dialog; },
                                        [&] {
                                            ++ended;
                                            dialog.done(1);
                                        });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(picture.height(), dialog.height() + kGalleryCaptionHeight);
}

// A run over before the picture's timer fires (a dialog that could not be built) takes that
// timer with it: it never fires into the next scene's run.
TEST(GalleryGrabTest, ARunOverAtOnceLeavesNothingBehind)
{
    int asked = 0;
    int ended = 0;
    const std::function<QWidget*()> window = [&]() -> QWidget* {
        ++asked;
        return nullptr;
    };
    const std::function<void()> end = [&] { ++ended; };
    EXPECT_TRUE(GrabModalRun([] { return -1; }, window, end).isNull());
    kestrum::test::ProcessEventsFor(300);  // well past the picture's 50 ms
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ended, 0);
}

}  // namespace
