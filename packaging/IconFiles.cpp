// kestrum-icon-files: writes the program's own icon (the one its windows and tray show) as PNG
// files at the sizes desktops look for, in the freedesktop icon theme layout:
//   kestrum-icon-files <folder>   ->  <folder>/<n>x<n>/apps/kestrum-manager.png
#include "resources/images/ImageRegistry.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrum-icon-files <folder>\n");
        return 2;
    }
    constexpr int kApplicationIcon = 128;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const auto image =
            kestrum::images::RenderImage(kestrum::images::ImageKind::Icon, kApplicationIcon, QSize(size, size));
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        const QString file = folder + QStringLiteral("/kestrum-manager.png");
        if (!image || !QDir().mkpath(folder) || !image->save(file, "PNG")) {
            std::fprintf(stderr, "kestrum-icon-files: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
