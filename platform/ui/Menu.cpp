/*
 * Builds Qt menu bars and free-standing menus from menu templates and finds their actions again by
 * command id. Each command action stores its id in its data. ActionCommand reads that id back, and
 * FindIn searches for it depth-first through submenus. Triggering an action calls onCommand with
 * its id.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/ResourceImages.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kestrum::ui {
namespace {

// Recurses into drop-downs, so menus nested to any depth are built.
void AddItems(QMenu* menu, const std::vector<MenuItemTemplate>& items, const std::function<void(int)>& onCommand)
{
    for (const MenuItemTemplate& item : items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            AddItems(menu->addMenu(item.text), item.items, onCommand);
        } else {
            QAction* action = menu->addAction(item.text);
            action->setData(item.command);
            const QIcon icon = LoadIconResource(item.command);
            if (!icon.isNull())
                action->setIcon(icon);
            const int command = item.command;
            // The lambda keeps its own copy of onCommand and uses the menu as the connection
            // context, so the connection ends when the menu is destroyed. An empty function makes
            // triggers do nothing.
            QObject::connect(action, &QAction::triggered, menu, [onCommand, command] {
                if (onCommand)
                    onCommand(command);
            });
        }
    }
}

QAction* FindIn(const QList<QAction*>& actions, int command)
{
    for (QAction* action : actions) {
        // An action is checked before its submenu, so the first match in depth-first order wins.
        if (ActionCommand(action) == command)
            return action;
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindIn(sub->actions(), command))
                return found;
        }
    }
    return nullptr;
}

}  // namespace

int ActionCommand(const QAction* action)
{
    return action != nullptr && action->data().isValid() ? action->data().toInt() : 0;
}

QMenuBar* BuildMenuBar(const MenuTemplate& menu, QWidget* parent, const std::function<void(int)>& onCommand)
{
    auto* bar = new QMenuBar(parent);
    // On the bar itself, separators are dropped and plain command items get no icon, unlike items
    // inside drop-downs.
    for (const MenuItemTemplate& item : menu.items) {
        if (item.IsPopup()) {
            AddItems(bar->addMenu(item.text), item.items, onCommand);
        } else if (!item.separator) {
            QAction* action = bar->addAction(item.text);
            action->setData(item.command);
            const int command = item.command;
            QObject::connect(action, &QAction::triggered, bar, [onCommand, command] {
                if (onCommand)
                    onCommand(command);
            });
        }
    }
    return bar;
}

QMenu* BuildPopupMenu(const MenuTemplate& menu, QWidget* parent, const std::function<void(int)>& onCommand)
{
    auto* popup = new QMenu(parent);
    // Only the first drop-down is used; with none, an empty untitled menu is returned. The new
    // menu belongs to parent, or to the caller when parent is null.
    for (const MenuItemTemplate& item : menu.items) {
        if (item.IsPopup()) {
            popup->setTitle(item.text);
            AddItems(popup, item.items, onCommand);
            break;
        }
    }
    return popup;
}

QAction* FindMenuCommand(QWidget* root, int command)
{
    return root != nullptr ? FindIn(root->actions(), command) : nullptr;
}

bool SetMenuItemText(QWidget* root, int command, const QString& text)
{
    QAction* action = FindMenuCommand(root, command);
    if (action == nullptr)
        return false;
    action->setText(text);
    return true;
}

}  // namespace kestrum::ui
