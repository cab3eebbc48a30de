/*
 * Creates the two tooltip buttons from dialog control templates and keeps their tooltip and
 * picture state. The resource button, when owner-drawn with a strip set, paints one quarter of the
 * strip, picked from its enabled, pressed and hover state; otherwise the base push button paints.
 * Enter and leave events set the hover flag and repaint, so the frame follows the pointer.
 */
#include "widgets/ToolTipButton.h"

#include "platform/ui/ResourceImages.h"

#include <QPainter>

CToolTipButton::CToolTipButton(QWidget* parent) : QPushButton(parent)
{
    Attach(this);
}

QWidget* CToolTipButton::Create(const kestrum::ui::ControlTemplate& control, QWidget* parent)
{
    auto* button = new CToolTipButton(parent);
    button->setText(control.text);
    button->setDefault(control.HasStyle("default"));
    return button;
}

void CToolTipButton::SetToolTipText(const QString* text, bool activate)
{
    if (text == nullptr)
        return;
    if (!m_created) {
        m_created = true;
        m_active = true;
    }
    m_text = *text;
    m_active = activate;
    // An inactive tip is shown as an empty tooltip, but m_text keeps the text, so ToolTipText
    // still returns it and a later call can turn it back on.
    setToolTip(m_active ? m_text : QString());
}

CToolTipRessourceButton::CToolTipRessourceButton(QWidget* parent) : CToolTipButton(parent)
{}

QWidget* CToolTipRessourceButton::Create(const kestrum::ui::ControlTemplate& control, QWidget* parent)
{
    auto* button = new CToolTipRessourceButton(parent);
    button->setText(control.text);
    // A bitmap id of 0 means no picture; a resource that fails to load leaves the button showing
    // its text only.
    if (control.bitmap != 0) {
        if (auto pixmap = kestrum::ui::LoadBitmapResource(control.bitmap))
            button->SetBitmap(*pixmap);
    }
    return button;
}

void CToolTipRessourceButton::SetBitmap(const QPixmap& bitmap)
{
    setIcon(QIcon(bitmap));
    // The icon size is the bitmap's own size, so the picture is shown unscaled.
    setIconSize(bitmap.size());
}

void CToolTipRessourceButton::SetStrip(const QPixmap& strip)
{
    m_strip = strip;
    // Integer division: a strip 130 pixels wide gives frames 32 wide, and its last 2 columns are
    // never drawn.
    m_frameWidth = strip.width() / 4;
    m_frameHeight = strip.height();
    update();
}

CToolTipRessourceButton::Frame CToolTipRessourceButton::CurrentFrame() const
{
    // Checked in this order, so disabled wins over pressed and pressed wins over hover.
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Pressed;
    if (m_hovering)
        return Hover;
    return Normal;
}

void CToolTipRessourceButton::enterEvent(QEnterEvent* event)
{
    CToolTipButton::enterEvent(event);
    m_tracking = true;
    m_hovering = true;
    update();
}

void CToolTipRessourceButton::leaveEvent(QEvent* event)
{
    CToolTipButton::leaveEvent(event);
    m_tracking = false;
    m_hovering = false;
    update();
}

void CToolTipRessourceButton::paintEvent(QPaintEvent* event)
{
    if (!m_ownerDraw || m_strip.isNull()) {
        CToolTipButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The source x is the frame index times the frame width. For example, Hover (2) with 32-pixel
    // frames reads columns 64 to 95, drawn unscaled at the top-left corner.
    painter.drawPixmap(QPoint(0, 0), m_strip, QRect(CurrentFrame() * m_frameWidth, 0, m_frameWidth, m_frameHeight));
}
