/*
 * Turns JSON template text into DialogTemplate and MenuTemplate values and serves them by id from
 * a per-type cache. A lookup checks the cache first, then reads the compiled-in resource named
 * from a prefix and the id, parses it, and keeps the result only when parsing succeeds.
 * Registration writes straight into the same cache. Each cache is a function-local static map with
 * its own mutex, and it holds templates through unique_ptr, so returned pointers stay valid while
 * other ids are inserted.
 */
#include "platform/ui/DialogTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <mutex>

namespace kestrum::ui {
namespace {

// A missing or non-array value gives an empty list, and elements that are not strings become empty
// strings.
QStringList ToStringList(const QJsonValue& value)
{
    QStringList list;
    for (const auto& v : value.toArray())
        list << v.toString();
    return list;
}

// Reads [x, y, width, height]; any other element count, or a non-array, gives nothing, and the
// caller then rejects the whole dialog.
std::optional<QRect> ToRect(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return std::nullopt;
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

std::vector<MenuItemTemplate> ParseMenuItems(const QJsonArray& array)
{
    std::vector<MenuItemTemplate> items;
    for (const auto& v : array) {
        const QJsonObject o = v.toObject();
        MenuItemTemplate item;
        // A true separator flag wins over every other member. A popup member makes a drop-down
        // whose items are parsed recursively, and anything else is a command item whose command is
        // 0 when absent.
        if (o.value("separator").toBool()) {
            item.separator = true;
        } else if (o.contains("popup")) {
            item.text = o.value("popup").toString();
            item.items = ParseMenuItems(o.value("items").toArray());
        } else {
            item.command = o.value("command").toInt();
            item.text = o.value("text").toString();
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<QJsonObject> ParseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

template <class T>
struct TemplateCache {
    std::mutex mutex;
    std::map<int, std::unique_ptr<T>> byId;
};

template <class T>
TemplateCache<T>& CacheOf()
{
    // Each template type gets one cache, created on first use; the language makes the
    // initialisation of local statics thread-safe.
    static TemplateCache<T> cache;
    return cache;
}

template <class T, class Parse>
const T* FindCached(const char* prefix, int id, Parse parse)
{
    TemplateCache<T>& cache = CacheOf<T>();
    // The lock is held through the file read and the parse, so concurrent lookups of one type wait
    // for each other. A failed load is not cached and is retried on every call.
    std::lock_guard lock(cache.mutex);
    auto it = cache.byId.find(id);
    if (it != cache.byId.end())
        return it->second.get();
    // For prefix dialog and id 100 this opens :/templates/dialog_100.json. The id inside the file
    // is not compared with the requested one, which is the key the result is cached under.
    QFile file(QStringLiteral(":/templates/%1_%2.json").arg(QLatin1String(prefix)).arg(id));
    std::unique_ptr<T> parsed;
    if (file.open(QIODevice::ReadOnly)) {
        if (auto t = parse(file.readAll()))
            parsed = std::make_unique<T>(std::move(*t));
    }
    const T* result = parsed.get();
    // Only found templates are kept, so that one registered later is still seen.
    if (parsed)
        cache.byId.emplace(id, std::move(parsed));
    return result;
}

template <class T>
void Register(T t)
{
    TemplateCache<T>& cache = CacheOf<T>();
    std::lock_guard lock(cache.mutex);
    const int id = t.id;
    // Replacing an id destroys the previous object, so pointers handed out earlier for that id
    // stop referring to a live template.
    cache.byId[id] = std::make_unique<T>(std::move(t));
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json)
{
    const auto object = ParseObject(json);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const QJsonArray size = o.value("size").toArray();
    // Only id and a two-element size are required; every other member falls back to a default.
    if (!o.contains("id") || size.size() != 2)
        return std::nullopt;
    DialogTemplate t;
    t.id = o.value("id").toInt();
    t.size = QSize(size[0].toInt(), size[1].toInt());
    const QJsonObject font = o.value("font").toObject();
    t.fontPoints = font.value("points").toInt(8);
    t.fontFace = font.value("face").toString();
    t.style = ToStringList(o.value("style"));
    t.caption = o.value("caption").toString();
    t.menu = o.value("menu").toInt();
    for (const auto& v : o.value("controls").toArray()) {
        const QJsonObject c = v.toObject();
        const auto rect = ToRect(c.value("rect"));
        // One control without a four-element rect or a kind fails the whole template, not just
        // that control.
        if (!rect || !c.contains("kind"))
            return std::nullopt;
        ControlTemplate control;
        control.id = c.value("id").toInt(-1);
        control.kind = c.value("kind").toString();
        control.rect = *rect;
        control.style = ToStringList(c.value("style"));
        control.text = c.value("text").toString();
        control.bitmap = c.value("bitmap").toInt();
        t.controls.push_back(std::move(control));
    }
    return t;
}

std::optional<MenuTemplate> ParseMenuTemplate(const QByteArray& json)
{
    const auto object = ParseObject(json);
    if (!object || !object->contains("id"))
        return std::nullopt;
    MenuTemplate t;
    t.id = object->value("id").toInt();
    t.items = ParseMenuItems(object->value("items").toArray());
    return t;
}

const DialogTemplate* FindDialogTemplate(int id)
{
    return FindCached<DialogTemplate>("dialog", id, ParseDialogTemplate);
}

const MenuTemplate* FindMenuTemplate(int id)
{
    return FindCached<MenuTemplate>("menu", id, ParseMenuTemplate);
}

void RegisterDialogTemplate(DialogTemplate t)
{
    Register(std::move(t));
}
void RegisterMenuTemplate(MenuTemplate t)
{
    Register(std::move(t));
}

}  // namespace kestrum::ui
