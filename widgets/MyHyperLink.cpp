#include "widgets/MyHyperLink.h"

#include "platform/UrlOpener.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

CMyHyperLink::CMyHyperLink(QWidget* parent) : QLabel(parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::ArrowCursor);  // the cursor is left as it is
    Attach(this);
}

QWidget* CMyHyperLink::Create(const kestrum::ui::ControlTemplate& control, QWidget* parent)
{
    auto* link = new CMyHyperLink(parent);
    link->setText(control.text);
    return link;
}

void CMyHyperLink::SetToolTipText(const QString& text, bool activate)
{
    m_toolTip = text;
    setToolTip(activate ? text : QString());
}

void CMyHyperLink::SetToolTipColours(const QColor& background, const QColor& text)
{
    setStyleSheet(QStringLiteral("QToolTip { background-color: %1; color: %2; }").arg(background.name(), text.name()));
}

QColor CMyHyperLink::CurrentColour() const
{
    if (m_visited)
        return kVisitedColour;
    return m_hovering ? kHoverColour : kNormalColour;
}

void CMyHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_hovering) {
        m_hovering = true;
        update();
        grabMouse();  // to see the mouse leave
    } else if (!rect().contains(event->position().toPoint())) {
        m_hovering = false;
        releaseMouse();
        update();
    }
    QLabel::mouseMoveEvent(event);
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The mouse goes free before the click is told: what the click opens (a modal box) needs the
    // mouse, and this link, blocked meanwhile, would never see the mouse leave to let it go.
    if (m_hovering) {
        m_hovering = false;
        releaseMouse();
        update();
    }
    Clicked();
}

void CMyHyperLink::Clicked()
{
    if (m_notify) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_HYPERLINK_CLICKED, GetDlgCtrlID(), 0);
    } else {
        // Only web addresses are opened, through the desktop's opener.
        OpenUrlInDesktop(m_url.toStdString());
    }
    m_visited = true;
    update();
}

void CMyHyperLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Whatever font the link is given, it is shown underlined.
    if (event->type() == QEvent::FontChange && !font().underline()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
}

void CMyHyperLink::paintEvent(QPaintEvent* event)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentColour());
    setPalette(colours);
    QLabel::paintEvent(event);
}
