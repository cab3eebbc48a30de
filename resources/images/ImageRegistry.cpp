/*
 * Keeps one process-wide map from (kind, id) to painter, filled by RegisterImage from other files'
 * static initialisers and read by RenderImage and HasImage, with a mutex around every access.
 * RenderImage copies the painter out under the lock and draws only after the lock is released, and
 * it passes 32 x 32 when the requested size is invalid or empty.
 */
#include "resources/images/ImageRegistry.h"

#include <map>
#include <mutex>
#include <utility>

namespace kestrum::images {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<ImageKind, int>, ImagePainter> painters;
};

// Function-local so that registrations from static initialisers of other files find it built.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

bool RegisterImage(ImageKind kind, int id, ImagePainter painter)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // A second registration under the same kind and id replaces the first; the result is always
    // true.
    r.painters[{kind, id}] = painter;
    return true;
}

std::optional<QImage> RenderImage(ImageKind kind, int id, QSize requested)
{
    ImagePainter painter = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.painters.find({kind, id});
        if (it == r.painters.end())
            return std::nullopt;
        painter = it->second;
    }
    if (!requested.isValid() || requested.isEmpty())
        requested = QSize(32, 32);
    return painter(requested);
}

bool HasImage(ImageKind kind, int id)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.painters.count({kind, id}) != 0;
}

}  // namespace kestrum::images
