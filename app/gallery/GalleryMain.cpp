// Saves every registered scene as <output>/<scene>_EN.png and <scene>_VI.png, with a throw-away
// installation (language files from the project's texts, a settings file per language).
#include "app/gallery/GalleryScene.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "platform/ui/Wnd.h"
#include "tests/support/installation/TestInstallation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

std::vector<GalleryScene>& GalleryScenes() {
  static std::vector<GalleryScene> scenes;
  return scenes;
}

bool RegisterGalleryScene(std::string name, std::function<QImage(int langId)> draw) {
  GalleryScenes().push_back({std::move(name), std::move(draw)});
  return true;
}

QImage GrabWithCaption(QWidget* window) {
  const QImage body = window->grab().toImage();
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return body;
  const int captionHeight = 26;
  QImage framed(body.width(), body.height() + captionHeight, QImage::Format_ARGB32);
  framed.fill(QColor(0x2b, 0x57, 0x97));
  QPainter painter(&framed);
  painter.drawImage(0, captionHeight, body);
  QFont font = window->font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 0, body.width() - 16, captionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  return framed;
}

QImage GrabModalRun(const std::function<int()>& runModal, const std::function<QWidget*()>& window,
                    const std::function<void()>& end) {
  QImage picture;
  QTimer::singleShot(50, [&] {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (QWidget* w = window()) picture = GrabWithCaption(w);
    end();
  });
  runModal();
  return picture;
}

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kestrum::ui::UiApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  if (!QDir().mkpath(output)) {
    std::fprintf(stderr, "kestrum-gallery: cannot make %s\n", qPrintable(output));
    return 1;
  }
  TestInstallation installation;
  int failures = 0;
  for (const auto& [langId, suffix] : {std::pair{1033, "EN"}, std::pair{1066, "VI"}}) {
    ConfigData settings;
    settings.langId = langId;
    settings.restAPI.owner_fullname = langId == 1066 ? u"Nguyễn Thị Ánh Tuyết" : u"Jane Doe";
    settings.Save();
    ResetLangTextCacheForTesting();
    for (const GalleryScene& scene : GalleryScenes()) {
      const QImage picture = scene.draw(langId);
      const QString file = QStringLiteral("%1/%2_%3.png").arg(output, QString::fromStdString(scene.name), suffix);
      if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "kestrum-gallery: %s not saved\n", qPrintable(file));
        ++failures;
      } else {
        std::printf("%s\n", qPrintable(file));
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
