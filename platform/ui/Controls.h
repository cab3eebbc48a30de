#pragma once
// Building controls from template entries. The standard kinds map to Qt widgets; other kinds
// (a browser, a list view) are added by the folders that need them with RegisterControlKind.
#include "platform/ui/DialogTemplate.h"

#include <QFont>
#include <QWidget>

#include <functional>

namespace kestrum::ui {

using ControlFactory = std::function<QWidget*(const ControlTemplate& control, QWidget* parent)>;

// Registers the widget maker of a control kind; a later registration replaces an earlier one.
void RegisterControlKind(const QString& kind, const ControlFactory& factory);

// Makes the widget of a template entry with its kind's factory (a plain widget for an unknown
// kind), without placing it.
QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* parent);

// Applies what every control gets from its entry: id, font, place (pixels), visibility,
// enabled state. Picture statics take the size of their bitmap.
void ApplyControlTemplate(QWidget* widget, const ControlTemplate& control, const QRect& pixels, const QFont& font);

// The control id a widget was built with, -1 when none.
int ControlId(const QWidget* widget);

}  // namespace kestrum::ui
