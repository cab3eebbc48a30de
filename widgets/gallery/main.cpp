// Saves every message box of the gallery in English and Vietnamese as PNG files.

#include "widgets/MessageBoxGallery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

// The texts of the language sources ("<key>=<text>" lines).
std::map<std::u16string, std::u16string> ReadLanguageSource(const QString& path)
{
    // An unreadable file gives an empty map, which main treats as fatal.
    std::map<std::u16string, std::u16string> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const auto eq = line.indexOf(QLatin1Char('='));
        // Keys keep their '=': the line "title=Hello" stores key "title=" with text "Hello". Lines
        // without '=', or starting with it, are skipped, and a later duplicate key replaces the
        // earlier one.
        if (eq > 0)
            texts[line.left(eq + 1).toStdU16String()] = line.mid(eq + 1).toStdU16String();
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv)
{
    // Renders without a display unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The first argument is the output folder, otherwise "gallery" under the current directory;
    // mkpath also creates missing parents.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(folder);
    int failures = 0;
    for (const char* lang : {"EN", "VI"}) {
        const auto texts =
            ReadLanguageSource(QStringLiteral(KESTRUM_SOURCE_DIR "/resources/lang/kestrummgr_%1.txt").arg(lang));
        // Missing texts stop the run at once, before the pictures of any later language.
        if (texts.empty()) {
            std::fprintf(stderr, "no language texts for %s\n", lang);
            return 1;
        }
        const auto lookup = [&](std::u16string_view key) {
            const auto it = texts.find(std::u16string(key));
            // A missing key gives empty text rather than an error.
            return it == texts.end() ? std::u16string() : it->second;
        };
        for (const auto& name : MessageBoxGalleryNames()) {
            const QImage image = RenderMessageBoxGalleryPicture(name, lookup);
            // For example, folder "gallery", name "error" and EN give gallery/msgbox_error_EN.png.
            const QString path = QStringLiteral("%1/msgbox_%2_%3.png").arg(folder, QString::fromStdString(name), lang);
            if (!image.save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
        }
    }
    // Failed saves do not stop the loop; any one of them makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
