#pragma once
// A static text that looks and acts like a link: underlined, blue, red under the mouse, dark
// blue once visited. A click either tells the parent (WM_HYPERLINK_CLICKED with the control
// id) or opens the link's web address.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include <QColor>
#include <QLabel>

constexpr unsigned WM_HYPERLINK_CLICKED = kestrum::ui::WM_USER + 101;  // 0x465

class CMyHyperLink : public QLabel, public kestrum::ui::CWnd {
    Q_OBJECT
public:
    static inline const QColor kHoverColour{255, 0, 0};
    static inline const QColor kNormalColour{0, 0, 255};
    static inline const QColor kVisitedColour{5, 34, 143};

    explicit CMyHyperLink(QWidget* parent = nullptr);
    // The control of a dialog template, as a dialog builds it.
    static QWidget* Create(const kestrum::ui::ControlTemplate& control, QWidget* parent);

    // When set, a click is reported to the parent instead of opening the link.
    void SetNotify(bool notify) { m_notify = notify; }
    void SetURL(const QString& url) { m_url = url; }
    QString GetURL() const { return m_url; }
    void SetToolTipText(const QString& text, bool activate = true);
    void SetToolTipColours(const QColor& background, const QColor& text);

    bool IsHovering() const { return m_hovering; }
    bool IsVisited() const { return m_visited; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Clicked();

    bool m_notify = false;
    bool m_hovering = false;
    bool m_visited = false;
    QString m_toolTip;
    QString m_url;
};
