// The dialog gallery as the README runs it: every scene ends, and each one leaves a picture in
// both languages that shows more than a bare background.
#include "app/gallery/GalleryScene.h"
#include "tests/support/wait/Eventually.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// A cap for a loaded machine only: the whole gallery normally takes a few seconds.
constexpr int kGalleryLimitMs = 240000;

QString GalleryProgram()
{
    return QStringLiteral(KESTRUM_GALLERY_EXE);
}

// The share of the picture's most common colour, below the caption bar the gallery draws.
double DominantColourShare(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int top = image.height() > 2 * kGalleryCaptionHeight ? kGalleryCaptionHeight : 0;
    std::map<QRgb, long> counts;
    long total = 0;
    for (int y = top; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]], ++total;
    }
    long most = 0;
    for (const auto& [colour, count] : counts)
        most = std::max(most, count);
    return total == 0 ? 1.0 : double(most) / double(total);
}

TEST(GalleryTest, EverySceneEndsAndLeavesAPictureInBothLanguages)
{
    QProcess list;
    list.start(GalleryProgram(), {QStringLiteral("--list")});
    ASSERT_TRUE(list.waitForFinished(kestrum::test::kWaitLimitMilliseconds));
    const QStringList scenes = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(scenes.isEmpty());

    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gallery.setProcessEnvironment(environment);
    gallery.start(GalleryProgram(), {output.path()});
    ASSERT_TRUE(gallery.waitForStarted(kestrum::test::kWaitLimitMilliseconds));
    const bool ended = gallery.waitForFinished(kGalleryLimitMs);
    if (!ended) {
        gallery.kill();
        gallery.waitForFinished();
    }
    const QString errors = QString::fromUtf8(gallery.readAllStandardError());
    ASSERT_TRUE(ended) << "the gallery did not end; last output:\n"
                       << gallery.readAllStandardOutput().right(400).constData();
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 0) << errors.toStdString();

    for (const QString& scene : scenes) {
        for (const char* language : {"EN", "VI"}) {
            const QString file =
                QStringLiteral("%1/%2_%3.png").arg(output.path(), scene, QString::fromLatin1(language));
            const QImage picture(file);
            ASSERT_FALSE(picture.isNull()) << file.toStdString() << " missing";
            EXPECT_LT(DominantColourShare(picture), 0.97) << file.toStdString() << " is blank";
        }
    }
}

}  // namespace
