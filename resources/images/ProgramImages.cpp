// The application icon, the menu icons and the bitmaps of the main window, the wait notice
// and the login dialog's settings button, drawn with simple shapes in the program's colours.
#include "resources/images/ImageRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor kBrandBlue(0x1f, 0x5f, 0xa8);
const QColor kBrandLight(0x6f, 0xa8, 0xe8);
const QColor kAccent(0xf2, 0xa9, 0x1d);
const QColor kButtonFace(0xf0, 0xf0, 0xf0);

// Premultiplied ARGB, so a transparent fill gives icons a see-through background.
QImage Blank(QSize size, QColor fill = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A picture of `size` drawn in a square of `units` design units, antialiased.
template <class DrawFn>
QImage Paint(QSize size, double units, QColor fill, DrawFn draw)
{
    QImage image = Blank(size, fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the units x units design square onto the whole image. For example, DrawAppIcon at 16 x
    // 16 with 32 units scales by 0.5, so the shield point (29, 6) lands at (14.5, 3). A size that
    // is not square stretches the drawing.
    p.scale(size.width() / units, size.height() / units);
    draw(p);
    return image;
}

// A shield with a key hole: the program guards signing keys held by the service.
QImage DrawAppIcon(QSize size)
{
    return Paint(size, 32, Qt::transparent, [](QPainter& p) {
        QPainterPath shield;
        shield.moveTo(16, 1.5);
        shield.lineTo(29, 6);
        // The two cubics meet at the bottom point (16, 30.5) and mirror each other about x = 16.
        shield.cubicTo(29, 18, 24, 26, 16, 30.5);
        shield.cubicTo(8, 26, 3, 18, 3, 6);
        shield.closeSubpath();
        QLinearGradient gradient(0, 0, 0, 32);
        gradient.setColorAt(0, kBrandLight);
        gradient.setColorAt(1, kBrandBlue);
        p.setPen(QPen(kBrandBlue.darker(130), 1.2));
        p.setBrush(gradient);
        p.drawPath(shield);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 13), 4.5, 4.5);
        QPainterPath stem;
        // A white circle and a trapezoid widening from 4 to 6 units form the key hole. The small
        // blue dot drawn last sits in the circle's middle.
        stem.moveTo(14, 15);
        stem.lineTo(18, 15);
        stem.lineTo(19, 24);
        stem.lineTo(13, 24);
        stem.closeSubpath();
        p.drawPath(stem);
        p.setBrush(kBrandBlue);
        p.drawEllipse(QPointF(16, 13), 1.6, 1.6);
    });
}

// Dashboard: four tiles.
QImage DrawDashboardIcon(QSize size)
{
    return Paint(size, 16, Qt::transparent, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBrandBlue);
        // The tiles are 6 units wide with 2-unit gaps. Blue tiles lie on one diagonal and light
        // tiles on the other.
        p.drawRoundedRect(QRectF(1, 1, 6, 6), 1, 1);
        p.drawRoundedRect(QRectF(9, 9, 6, 6), 1, 1);
        p.setBrush(kBrandLight);
        p.drawRoundedRect(QRectF(9, 1, 6, 6), 1, 1);
        p.drawRoundedRect(QRectF(1, 9, 6, 6), 1, 1);
    });
}

// About: an "i" in a circle, made of shapes so that no font is needed.
QImage DrawAboutIcon(QSize size)
{
    return Paint(size, 16, Qt::transparent, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBrandBlue);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.5), 1.3, 1.3);
        p.drawRoundedRect(QRectF(6.8, 6.8, 2.4, 6.5), 0.8, 0.8);
    });
}

// Quit: the power symbol.
QImage DrawQuitIcon(QSize size)
{
    return Paint(size, 16, Qt::transparent, [](QPainter& p) {
        QPen pen(QColor(0xc0, 0x30, 0x30), 2.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Qt angles are sixteenths of a degree. The arc starts at 120 degrees and spans 300
        // degrees, so it ends at 60 degrees and leaves a gap at the top. The stroke at x = 8
        // passes through that gap.
        p.drawArc(QRectF(2, 2.5, 12, 12), 120 * 16, 300 * 16);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 7.5));
    });
}

// Logout button (24 x 24): an open door with an arrow leaving it.
QImage DrawLogoutBitmap(QSize)
{
    // The requested size is ignored. With 24 units on 24 pixels the scale is 1, and the
    // button-face fill makes the bitmap opaque.
    return Paint(QSize(24, 24), 24, kButtonFace, [](QPainter& p) {
        p.setPen(QPen(kBrandBlue, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 3, 10, 18));
        p.setBrush(kBrandLight);
        QPolygonF door;
        // The door's lower right corner at (9, 23) reaches two units below the frame, which ends
        // at y = 21, so the door looks swung open.
        door << QPointF(3, 3) << QPointF(9, 5) << QPointF(9, 23) << QPointF(3, 21);
        p.drawPolygon(door);
        QPen arrow(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(arrow);
        // A shaft and two strokes that meet at the tip (21, 12).
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawLine(QPointF(17.5, 8.5), QPointF(21, 12));
        p.drawLine(QPointF(17.5, 15.5), QPointF(21, 12));
    });
}

// Settings button (24 x 24): a gear.
QImage DrawSettingsBitmap(QSize)
{
    return Paint(QSize(24, 24), 24, kButtonFace, [](QPainter& p) {
        // The origin moves to the centre so that each rotation turns about the gear's middle.
        p.translate(12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(kBrandBlue);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.rotate(i * 45.0);
            // Each of the eight teeth, 45 degrees apart, spans from radius 10 in to radius 5 and
            // is partly covered by the disc of radius 7.
            p.drawRect(QRectF(-1.8, -10, 3.6, 5));
            p.restore();
        }
        p.drawEllipse(QPointF(0, 0), 7, 7);
        // The hole is painted in the face colour rather than cleared, which matches the opaque
        // background.
        p.setBrush(kButtonFace);
        p.drawEllipse(QPointF(0, 0), 3, 3);
    });
}

// Wait notice (64 x 64): an hourglass on the grey panel.
QImage DrawWaitBitmap(QSize)
{
    return Paint(QSize(64, 64), 64, kButtonFace, [](QPainter& p) {
        p.setPen(QPen(kBrandBlue, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 8), QPointF(48, 8));
        p.drawLine(QPointF(16, 56), QPointF(48, 56));
        QPainterPath glass;
        glass.moveTo(19, 10);
        glass.lineTo(45, 10);
        // Two mirrored cubic halves narrow the glass to a neck between x = 30 and x = 34 at y =
        // 32.
        glass.cubicTo(45, 24, 35, 28, 34, 32);
        glass.cubicTo(35, 36, 45, 40, 45, 54);
        glass.lineTo(19, 54);
        glass.cubicTo(19, 40, 29, 36, 30, 32);
        glass.cubicTo(29, 28, 19, 24, 19, 10);
        p.setPen(QPen(kBrandBlue, 2));
        // An alpha of 200 lets the grey panel show faintly through the glass.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawPath(glass);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        QPolygonF top;
        top << QPointF(24, 18) << QPointF(40, 18) << QPointF(33, 29) << QPointF(31, 29);
        p.drawPolygon(top);
        QPolygonF bottom;
        bottom << QPointF(32, 40) << QPointF(42, 52) << QPointF(22, 52);
        p.drawPolygon(bottom);
        // A thin stream from y = 30 to y = 42 joins the upper sand, which ends at y = 29, to the
        // heap, which starts at y = 40.
        p.drawRect(QRectF(31.3, 30, 1.4, 12));
    });
}

}  // namespace

// Icons are drawn at the size the caller requests. The bitmaps registered below keep their own
// fixed sizes.
KESTRUM_REGISTER_IMAGE(Icon, 128, DrawAppIcon);
KESTRUM_REGISTER_IMAGE(Icon, 2006, DrawDashboardIcon);
KESTRUM_REGISTER_IMAGE(Icon, 2005, DrawAboutIcon);
KESTRUM_REGISTER_IMAGE(Icon, 2008, DrawQuitIcon);
KESTRUM_REGISTER_IMAGE(Bitmap, 1004, DrawLogoutBitmap);
KESTRUM_REGISTER_IMAGE(Bitmap, 1003, DrawSettingsBitmap);
KESTRUM_REGISTER_IMAGE(Bitmap, 2012, DrawWaitBitmap);
