#pragma once
// Push buttons with a tooltip. CToolTipRessourceButton can also draw itself from a strip of
// four frames (normal, pressed, hover, disabled) when it is owner-drawn; the program's buttons
// of that class are plain bitmap buttons and never use the strip.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include <QPixmap>
#include <QPushButton>

class CToolTipButton : public QPushButton, public kestrum::ui::CWnd {
    Q_OBJECT
public:
    explicit CToolTipButton(QWidget* parent = nullptr);
    static QWidget* Create(const kestrum::ui::ControlTemplate& control, QWidget* parent);

    // Nothing for a null text; sets the tip's text and turns it on or off.
    void SetToolTipText(const QString* text, bool activate);
    bool ToolTipActive() const { return m_active; }
    QString ToolTipText() const { return m_text; }

private:
    bool m_created = false;
    bool m_active = false;
    QString m_text;
};

class CToolTipRessourceButton : public CToolTipButton {
    Q_OBJECT
public:
    enum Frame {
        Normal = 0,
        Pressed = 1,
        Hover = 2,
        Disabled = 3
    };

    explicit CToolTipRessourceButton(QWidget* parent = nullptr);
    static QWidget* Create(const kestrum::ui::ControlTemplate& control, QWidget* parent);

    // The picture of a bitmap button (the dialog's BM_SETIMAGE).
    void SetBitmap(const QPixmap& bitmap);
    // The strip of four frames side by side, used only when the button is owner-drawn.
    void SetStrip(const QPixmap& strip);
    void SetOwnerDraw(bool ownerDraw)
    {
        m_ownerDraw = ownerDraw;
        update();
    }
    bool IsHovering() const { return m_hovering; }
    // The frame the owner drawing shows in the button's present state.
    Frame CurrentFrame() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_strip;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    bool m_hovering = false;
    bool m_tracking = false;
    bool m_ownerDraw = false;
};
