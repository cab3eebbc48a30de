#include "widgets/BitmapPicture.h"

#include "platform/ui/ResourceImages.h"

#include <QEvent>
#include <QPainter>

CBitmapPicture::CBitmapPicture(QWidget* parent) : QWidget(parent) { Attach(this); }

QWidget* CBitmapPicture::Create(const kestrum::ui::ControlTemplate& control, QWidget* parent) {
  auto* picture = new CBitmapPicture(parent);
  picture->SetText(control.text);
  Qt::Alignment alignment = Qt::AlignLeft;
  if (control.HasStyle("center")) alignment = Qt::AlignHCenter;
  if (control.HasStyle("right")) alignment = Qt::AlignRight;
  if (control.HasStyle("vcenter")) alignment |= Qt::AlignVCenter;
  picture->SetTextAlignment(alignment);
  if (control.bitmap != 0) picture->SetBitmap(control.bitmap);
  return picture;
}

bool CBitmapPicture::SetBitmap(int id) {
  m_id = id;
  m_name.clear();
  return Load();
}

bool CBitmapPicture::SetBitmap(const QString& name) {
  m_name = name;
  m_id = -1;
  return Load();
}

bool CBitmapPicture::Load() {
  // Our resources are known by id only; a name finds nothing.
  std::optional<QPixmap> loaded;
  if (m_id >= 1) loaded = kestrum::ui::LoadBitmapResource(m_id);
  if (!loaded) return false;
  m_bitmap = std::move(loaded);
  update();
  return true;
}

void CBitmapPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_bitmap) {
    // The source is one pixel smaller than the bitmap each way.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), *m_bitmap, QRect(0, 0, m_bitmap->width() - 1, m_bitmap->height() - 1));
  } else {
    painter.fillRect(rect(), palette().color(QPalette::Button));
  }
  if (!m_text.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine | Qt::TextDontClip, m_text);
  }
}

void CBitmapPicture::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The system colours changed: load the picture again, so that it follows them.
  if (event->type() == QEvent::PaletteChange && (m_id >= 1 || !m_name.isEmpty())) Load();
}
