/*
 * A widget that paints a bitmap resource stretched over its whole rect, or the palette's button
 * colour when it has none, and then draws optional single-line text on top. Create builds it from
 * a dialog template control, taking its text, alignment styles and bitmap id. SetBitmap records an
 * id as the source only when that resource exists. Bitmap loads the pixmap lazily on first use and
 * keeps it. A palette change drops the cached pixmap, so the next paint loads it again.
 */
#include "widgets/BitmapPicture.h"

#include "platform/ui/ResourceImages.h"

#include <QEvent>
#include <QPainter>

CBitmapPicture::CBitmapPicture(QWidget* parent) : QWidget(parent)
{
    Attach(this);
}

QWidget* CBitmapPicture::Create(const kestrum::ui::ControlTemplate& control, QWidget* parent)
{
    auto* picture = new CBitmapPicture(parent);
    picture->SetText(control.text);
    Qt::Alignment alignment = Qt::AlignLeft;
    // "right" is checked after "center" and wins when both are set; "vcenter" is added to
    // whichever horizontal alignment applies.
    if (control.HasStyle("center"))
        alignment = Qt::AlignHCenter;
    if (control.HasStyle("right"))
        alignment = Qt::AlignRight;
    if (control.HasStyle("vcenter"))
        alignment |= Qt::AlignVCenter;
    picture->SetTextAlignment(alignment);
    if (control.bitmap != 0)
        picture->SetBitmap(control.bitmap);
    return picture;
}

bool CBitmapPicture::SetBitmap(int id)
{
    m_id = id;
    m_name.clear();
    // On failure m_id still takes the new id, but m_source is left as it was, so any earlier
    // bitmap keeps being drawn.
    if (id < 1 || !kestrum::ui::HasBitmapResource(id))
        return false;
    m_source = id;
    m_bitmap.reset();
    update();
    return true;
}

bool CBitmapPicture::SetBitmap(const QString& name)
{
    // Our resources are known by id only; a name finds nothing.
    m_name = name;
    m_id = -1;
    return false;
}

const QPixmap* CBitmapPicture::Bitmap() const
{
    if (!m_source)
        return nullptr;
    // When the load gives nothing, the result is null and the load is tried again on the next
    // call.
    if (!m_bitmap)
        m_bitmap = kestrum::ui::LoadBitmapResource(*m_source);
    return m_bitmap ? &*m_bitmap : nullptr;
}

QSize CBitmapPicture::BitmapSize() const
{
    const QPixmap* bitmap = Bitmap();
    return bitmap ? bitmap->size() : QSize();
}

void CBitmapPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const QPixmap* bitmap = Bitmap()) {
        // The source is one pixel smaller than the bitmap each way.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), *bitmap, QRect(0, 0, bitmap->width() - 1, bitmap->height() - 1));
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    if (!m_text.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine | Qt::TextDontClip, m_text);
    }
}

void CBitmapPicture::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The system colours changed: the picture is drawn again, so that it follows them.
    if (event->type() == QEvent::PaletteChange && m_source) {
        m_bitmap.reset();
        update();
    }
}
