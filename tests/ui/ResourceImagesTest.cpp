// Icon resources: drawn the first time their pictures are asked for, and then the very pictures
// of the icon drawn at once.
#include "platform/ui/ResourceImages.h"
#include "resources/images/ImageRegistry.h"
#include "tests/support/qtapp/QtAppEnvironment.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using kestrum::images::ImageKind;

// An icon id that no picture of the program has; each drawing of it is counted.
constexpr int kCountedIcon = 9901;
int g_countedDraws = 0;

QImage DrawCounted(QSize size)
{
    ++g_countedDraws;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(size.width() * 5, 40, 90));
    return image;
}

const bool kCountedRegistered = kestrum::images::RegisterImage(ImageKind::Icon, kCountedIcon, DrawCounted);

// The icon as drawing it at once makes it: every size, then handed to Qt.
QIcon DrawnAtOnce(int id)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(*kestrum::images::RenderImage(ImageKind::Icon, id, QSize(size, size))));
    return icon;
}

TEST(ResourceImages, AnIconIsDrawnOnlyWhenItsPicturesAreAskedFor)
{
    ASSERT_TRUE(kCountedRegistered);
    g_countedDraws = 0;
    const QIcon icon = kestrum::ui::LoadIconResource(kCountedIcon);
    const QIcon copy = icon;
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(g_countedDraws, 0);
    EXPECT_FALSE(icon.pixmap(24, 24).isNull());
    EXPECT_EQ(g_countedDraws, 4);  // its four sizes, once
    icon.pixmap(48, 48);
    copy.pixmap(16, 16);
    EXPECT_EQ(g_countedDraws, 4);
}

TEST(ResourceImages, ALaterDrawnIconGivesThePicturesOfOneDrawnAtOnce)
{
    for (int id : {128, 2005, 2006, 2008, kCountedIcon}) {
        const QIcon later = kestrum::ui::LoadIconResource(id);
        const QIcon atOnce = DrawnAtOnce(id);
        EXPECT_EQ(later.availableSizes(), atOnce.availableSizes()) << id;
        for (int size : {12, 16, 20, 24, 32, 40, 48, 64}) {
            EXPECT_EQ(later.actualSize(QSize(size, size)), atOnce.actualSize(QSize(size, size))) << id << " " << size;
            EXPECT_EQ(later.pixmap(size, size).toImage(), atOnce.pixmap(size, size).toImage()) << id << " " << size;
            EXPECT_EQ(later.pixmap(size, size, QIcon::Disabled).toImage(),
                      atOnce.pixmap(size, size, QIcon::Disabled).toImage())
                << id << " " << size;
        }
    }
}

TEST(ResourceImages, ResourcesThatDoNotExistAreNull)
{
    EXPECT_TRUE(kestrum::ui::LoadIconResource(424242).isNull());
    EXPECT_FALSE(kestrum::ui::HasBitmapResource(424242));
    EXPECT_TRUE(kestrum::ui::HasBitmapResource(1004));
    EXPECT_FALSE(kestrum::ui::HasBitmapResource(128));  // an icon, not a bitmap
}

}  // namespace
