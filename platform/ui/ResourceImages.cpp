/*
 * Turns the program's resource images from the image registry into Qt icons and pixmaps.
 * LoadIconResource only checks that the icon exists and hands back a QIcon backed by
 * ResourceIconEngine. That engine renders the icon at 16, 24, 32 and 48 pixels the first time any
 * of its methods needs pictures, then keeps the result. Bitmaps are rendered at once, at their own
 * size.
 */
#include "platform/ui/ResourceImages.h"

#include "resources/images/ImageRegistry.h"

#include <QIconEngine>
#include <QPainter>

namespace kestrum::ui {
namespace {

using kestrum::images::ImageKind;

QIcon DrawIconResource(int id)
{
    QIcon icon;
    // If any one size fails to render, the whole result is a null icon rather than an icon with
    // some sizes missing.
    for (int size : {16, 24, 32, 48}) {
        auto image = kestrum::images::RenderImage(ImageKind::Icon, id, QSize(size, size));
        if (!image)
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(*image));
    }
    return icon;
}

// An icon resource drawn the first time something asks for its pictures: most icons of a window
// that is being built (menu items, the icons of windows not shown yet) are never looked at, or
// only later.
class ResourceIconEngine : public QIconEngine {
public:
    explicit ResourceIconEngine(int id) : m_id(id) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().pixmap(size, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().addPixmap(pixmap, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().availableSizes(mode, state);
    }
    // Answers without drawing, because LoadIconResource builds this engine only after checking
    // that the icon exists.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("KestrumResourceIcon"); }
    // The copy takes m_drawn and m_icon with it, so a clone made after drawing reuses the
    // pictures, while a clone made before draws on its own.
    QIconEngine* clone() const override { return new ResourceIconEngine(*this); }

private:
    QIcon& Drawn()
    {
        // Every QIcon method routed through here triggers the single render, including addPixmap,
        // which adds to the drawn pictures.
        if (!m_drawn) {
            m_icon = DrawIconResource(m_id);
            m_drawn = true;
        }
        return m_icon;
    }

    int m_id;
    bool m_drawn = false;
    QIcon m_icon;
};

}  // namespace

QIcon LoadIconResource(int id)
{
    if (!kestrum::images::HasImage(ImageKind::Icon, id))
        return QIcon();
    return QIcon(new ResourceIconEngine(id));
}

bool HasBitmapResource(int id)
{
    return kestrum::images::HasImage(ImageKind::Bitmap, id);
}

std::optional<QPixmap> LoadBitmapResource(int id)
{
    auto image = kestrum::images::RenderImage(ImageKind::Bitmap, id);
    if (!image)
        return std::nullopt;
    return QPixmap::fromImage(*image);
}

}  // namespace kestrum::ui
