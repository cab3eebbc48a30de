// The pictures of the app approval wait: the banner (a phone showing the approval request) and
// the two store badges, drawn with simple shapes; no store artwork is copied.
#include "resources/images/ImageRegistry.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBrandBlue(0x1f, 0x5f, 0xa8);
const QColor kBrandLight(0xe8, 0xf1, 0xfb);

QImage Canvas(QSize size, QColor fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A phone with a request and a tick, and the program's blue band.
QImage DrawApprovalBanner(QSize)
{
    QImage image = Canvas(QSize(430, 120), kBrandLight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrandBlue);
    p.drawRect(0, 100, 430, 20);
    // the phone
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawRoundedRect(QRectF(190, 8, 50, 90), 7, 7);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(194, 16, 42, 70), 3, 3);
    // the request on its screen
    p.setBrush(kBrandBlue);
    p.drawRoundedRect(QRectF(198, 22, 34, 10), 2, 2);
    p.setBrush(QColor(0x2e, 0x9e, 0x4f));
    p.drawEllipse(QPointF(215, 58), 13, 13);
    QPen tick(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(208, 58);
    path.lineTo(213, 63);
    path.lineTo(222, 52);
    p.drawPath(path);
    // waves between the computer side and the phone
    p.setPen(QPen(kBrandBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        p.drawArc(QRectF(150 - i * 14, 40 - i * 8, 24 + i * 28, 24 + i * 16), -45 * 16, 90 * 16);
        p.drawArc(QRectF(256 - i * 14, 40 - i * 8, 24 + i * 28, 24 + i * 16), 135 * 16, 90 * 16);
    }
    return image;
}

// A dark badge with a simple mark and two lines of text.
QImage DrawBadge(const QString& small, const QString& big, bool triangle)
{
    QImage image = Canvas(QSize(120, 39), Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xa6, 0xa6, 0xa6), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0.5, 0.5, 119, 38), 6, 6);
    p.setPen(Qt::NoPen);
    if (triangle) {
        QPainterPath mark;
        mark.moveTo(10, 8);
        mark.lineTo(30, 19.5);
        mark.lineTo(10, 31);
        mark.closeSubpath();
        QLinearGradient gradient(10, 8, 30, 31);
        gradient.setColorAt(0, QColor(0x00, 0xd7, 0xfe));
        gradient.setColorAt(0.5, QColor(0x32, 0xd2, 0x5c));
        gradient.setColorAt(1, QColor(0xff, 0x3a, 0x44));
        p.setBrush(gradient);
        p.drawPath(mark);
    } else {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(11, 12, 18, 19));
        p.drawEllipse(QRectF(19, 5, 6, 7));
    }
    p.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(7);
    p.setFont(font);
    p.drawText(QRectF(36, 5, 80, 10), Qt::AlignLeft | Qt::AlignVCenter, small);
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(36, 15, 82, 18), Qt::AlignLeft | Qt::AlignVCenter, big);
    return image;
}

QImage DrawPlayBadge(QSize)
{
    return DrawBadge("GET IT ON", "Google Play", true);
}
QImage DrawAppStoreBadge(QSize)
{
    return DrawBadge("Download on the", "App Store", false);
}

}  // namespace

KESTRUM_REGISTER_IMAGE(Bitmap, 157, DrawPlayBadge);
KESTRUM_REGISTER_IMAGE(Bitmap, 158, DrawApprovalBanner);
KESTRUM_REGISTER_IMAGE(Bitmap, 159, DrawAppStoreBadge);
