#pragma once
// Dialog units to pixels. A dialog's base units come from its font: the horizontal unit is the
// average width of the 52 Latin letters, the vertical one the font's line height; a dialog
// unit is a quarter of the first and an eighth of the second.
#include <QFont>
#include <QRect>

class QWidget;

namespace kestrum::ui {

struct BaseUnits {
    int x = 0;
    int y = 0;
};

BaseUnits BaseUnitsForFont(const QFont& font);

// Windows-style rounding of a * b / c.
int MulDiv(int a, int b, int c);

// Maps each edge separately, as the system maps dialog rectangles, so that neighbouring
// controls meet without gaps.
QRect MapDialogRect(const QRect& dialogUnits, BaseUnits units);
QSize MapDialogSize(const QSize& dialogUnits, BaseUnits units);

// The face all our dialogs use; the templates' "MS Shell Dlg" and an empty face map to it.
QString DefaultFontFace();

// Vertical resolution in dots per inch for fonts made at run time (the primary screen's logical
// resolution, 96 without a screen).
int LogicalDpiY(const QWidget* widget = nullptr);

// A font of `points` points and `weight` (400 regular, 700 bold, the system's scale) with the
// character height -MulDiv(points, dpi, 72) pixels, in the default face.
QFont MakePointFont(int points, int weight, const QWidget* widget = nullptr, const QString& face = {});

// A font asked for by its character cell height in pixels (ascent plus descent, a positive
// height to the system's font maker): the largest size whose cell fits in `cellHeight`.
QFont MakeCellHeightFont(int cellHeight, int weight, const QString& face = {});

}  // namespace kestrum::ui
