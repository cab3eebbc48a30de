#pragma once
// Menus from menu templates: drop-downs with command ids, each item showing the icon resource
// of its command id when there is one.
#include "platform/ui/DialogTemplate.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kestrum::ui {

// The command id an action carries (0 for separators and drop-downs).
int ActionCommand(const QAction* action);

// Builds a menu bar; `onCommand` receives the command id of a chosen item.
QMenuBar* BuildMenuBar(const MenuTemplate& menu, QWidget* parent, const std::function<void(int)>& onCommand);
// Builds the first drop-down of a menu template as a free-standing menu (a context or tray
// menu is such a copy).
QMenu* BuildPopupMenu(const MenuTemplate& menu, QWidget* parent, const std::function<void(int)>& onCommand);

// The action of a command anywhere under `root` (a menu bar or menu), null when none.
QAction* FindMenuCommand(QWidget* root, int command);
// Sets an item's text by command id; false when there is no such item.
bool SetMenuItemText(QWidget* root, int command, const QString& text);

}  // namespace kestrum::ui
