#pragma once
// A static that shows a bitmap resource stretched over its whole area, with its window text
// (if any) drawn over the picture. The picture is drawn when it is first needed (painted or
// measured): a page that is never shown never draws it.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class CBitmapPicture : public QWidget, public kestrum::ui::CWnd {
    Q_OBJECT
public:
    explicit CBitmapPicture(QWidget* parent = nullptr);
    static QWidget* Create(const kestrum::ui::ControlTemplate& control, QWidget* parent);

    // Remember the id (or name) and show that bitmap; when there is no such bitmap the previous
    // picture stays. False when there was none.
    bool SetBitmap(int id);
    bool SetBitmap(const QString& name);

    int BitmapId() const { return m_id; }
    QString BitmapName() const { return m_name; }
    bool HasBitmap() const { return m_source.has_value(); }
    QSize BitmapSize() const;

    void SetText(const QString& text)
    {
        m_text = text;
        update();
    }
    // SS_CENTER, SS_RIGHT and SS_CENTERIMAGE of the template.
    void SetTextAlignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The picture shown, drawn at the first call; null when there is none.
    const QPixmap* Bitmap() const;

    std::optional<int> m_source;              // the bitmap resource shown
    mutable std::optional<QPixmap> m_bitmap;  // its picture, once drawn
    int m_id = -1;
    QString m_name;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
