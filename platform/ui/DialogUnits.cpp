/*
 * Converts dialog units to pixels with system-style rounding and builds the fonts that dialogs are
 * measured in. MulDiv underlies every conversion: BaseUnitsForFont feeds the two mapping
 * functions, and the font makers size a face either from a resolution or from a pixel cell height.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace kestrum::ui {

int MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so it cannot overflow. Example: MulDiv(7, 6, 4) is (42 + 2)
    // / 4 = 11, and MulDiv(-7, 6, 4) is -11.
    if (c == 0)
        return -1;
    // Rounds half away from zero, as the system's MulDiv does.
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = std::llabs(product);
    const long long divisor = std::llabs(static_cast<long long>(c));
    const long long quotient = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -quotient : quotient);
}

BaseUnits BaseUnitsForFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The advance divided by 26 is twice the average letter width, and adding 1 before halving
    // rounds it. Example: an advance of 390 gives 15, then 8, for a true average of 7.5.
    return BaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const QRect& du, BaseUnits units)
{
    // Example with units.x 7: x 5 and width 10 map to left 9 and right 26, a width of 17, although
    // MulDiv(10, 7, 4) alone gives 18.
    const int left = MulDiv(du.x(), units.x, 4);
    const int top = MulDiv(du.y(), units.y, 8);
    const int right = MulDiv(du.x() + du.width(), units.x, 4);
    const int bottom = MulDiv(du.y() + du.height(), units.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize MapDialogSize(const QSize& du, BaseUnits units)
{
    return QSize(MulDiv(du.width(), units.x, 4), MulDiv(du.height(), units.y, 8));
}

QString DefaultFontFace()
{
    return QStringLiteral("DejaVu Sans");
}

int LogicalDpiY(const QWidget* widget)
{
    if (widget != nullptr)
        return widget->logicalDpiY();
    if (QGuiApplication::primaryScreen() != nullptr)
        return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    return 96;
}

QFont MakePointFont(int points, int weight, const QWidget* widget, const QString& face)
{
    // At 96 dpi, 8 points give (768 + 36) / 72 = 11 pixels.
    QFont font(face.isEmpty() || face == QLatin1String("MS Shell Dlg") ? DefaultFontFace() : face);
    font.setPixelSize(MulDiv(points, LogicalDpiY(widget), 72));
    // The system's weight scale (100..900) is the one Qt 6 uses too.
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QFont MakeCellHeightFont(int cellHeight, int weight, const QString& face)
{
    QFont font(face.isEmpty() || face == QLatin1String("MS Shell Dlg") ? DefaultFontFace() : face);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferOutline);
    // A zero or negative cell height starts and stays at 1 pixel. Otherwise the size steps down
    // one pixel at a time until the line height fits.
    int size = std::max(1, cellHeight);
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > cellHeight)
        font.setPixelSize(--size);
    return font;
}

}  // namespace kestrum::ui
