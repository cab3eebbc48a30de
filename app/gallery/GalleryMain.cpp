// Saves every registered scene as <output>/<scene>_EN.png and <scene>_VI.png, with a throw-away
// installation (language files from the project's texts, a settings file per language);
// "--list" prints the scene names instead. A scene that does not end within a minute ends the
// program with status 2.
#include "app/gallery/GalleryScene.h"
#include "app/gallery/installation/TestInstallation.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/Timestamp.h"
#include "platform/ui/Wnd.h"

#include <QDir>
#include <QStyleFactory>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

std::vector<GalleryScene>& GalleryScenes()
{
    static std::vector<GalleryScene> scenes;
    return scenes;
}

bool RegisterGalleryScene(std::string name, std::function<QImage(int langId)> draw)
{
    GalleryScenes().push_back({std::move(name), std::move(draw)});
    return true;
}

namespace {

// Ends the program with a message when a scene does not end in time: a dialog that waits for
// a user would otherwise keep the gallery running for ever.
class SceneWatchdog {
public:
    explicit SceneWatchdog(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { Watch(); }) {}
    ~SceneWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Enter(std::string scene)
    {
        std::lock_guard lock(m_mutex);
        m_scene = std::move(scene);
        ++m_generation;
        m_changed.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const unsigned generation = m_generation;
            if (m_changed.wait_for(lock, m_limit, [&] { return m_stop || m_generation != generation; }))
                continue;
            if (m_scene.empty())
                continue;
            std::fprintf(stderr, "kestrum-gallery: scene %s did not end within %lld s\n", m_scene.c_str(),
                         static_cast<long long>(m_limit.count()));
            std::fflush(stderr);
            std::_Exit(2);
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_scene;
    unsigned m_generation = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv)
{
    // main, before any thread is started
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // NOLINTEND(concurrency-mt-unsafe)
    kestrum::ui::UiApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (argc > 1 && std::string(argv[1]) == "--list") {
        for (const GalleryScene& scene : GalleryScenes())
            std::printf("%s\n", scene.name.c_str());
        return 0;
    }
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "kestrum-gallery: cannot make %s\n", qPrintable(output));
        return 1;
    }
    TestInstallation installation;
    SceneWatchdog watchdog(std::chrono::seconds(60));
    int failures = 0;
    for (const auto& [langId, suffix] : {std::pair{1033, "EN"}, std::pair{1066, "VI"}}) {
        ConfigData settings;
        settings.langId = langId;
        settings.restAPI.owner_fullname = langId == 1066 ? u"Nguyễn Thị Ánh Tuyết" : u"Jane Doe";
        // The account's address, as a sign-in stores it: the e-mail page shows it as the current one.
        settings.restAPI.owner_email = langId == 1066 ? u"tuyet.nguyen@example.com" : u"jane.doe@example.com";
        // A sign-in made just now and valid without limit: the main window's first display then
        // neither asks for the password nor renews the token.
        settings.restAPI.loginedTime = Utf8ToWide(GetTimestampString());
        settings.restAPI.lifeTime = 24 * 3600;
        settings.cache.requireLogin = false;
        settings.cache.owner_timeCache = -1;
        settings.Save();
        ResetLangTextCacheForTesting();
        for (const GalleryScene& scene : GalleryScenes()) {
            watchdog.Enter(scene.name + "_" + suffix);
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
    watchdog.Enter({});
    return failures == 0 ? 0 : 1;
}
