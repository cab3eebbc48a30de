#pragma once
// Dialog and menu templates as data. Each template is a JSON file in resources/templates
// (dialog_<id>.json, menu_<id>.json), compiled in as a Qt resource. Places and sizes are in
// dialog units; the layer turns them into pixels from the dialog font (DialogUnits.h).
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrum::ui {

struct ControlTemplate {
    int id = -1;        // -1: a control the code never looks up
    QString kind;       // "static", "picture", "groupbox", "edit", "button", "checkbox",
                        // "radio", "combobox", "listbox", "tab", "tree", or a registered kind
    QRect rect;         // dialog units
    QStringList style;  // "hidden", "disabled", "center", "right", "vcenter", "default", ...
    QString text;       // initial text
    int bitmap = 0;     // picture and bitmap-button resource id (0: none)
    bool HasStyle(const QString& s) const { return style.contains(s); }
};

struct DialogTemplate {
    int id = 0;
    QSize size;  // dialog units
    int fontPoints = 8;
    QString fontFace;
    QStringList style;  // "popup", "child", "caption", "sysmenu", "minimizebox", "modalframe",
                        // "center", "visible", "appwindow", "nocaption", "noborder"
    QString caption;
    int menu = 0;  // menu template id (0: none)
    std::vector<ControlTemplate> controls;
    bool HasStyle(const QString& s) const { return style.contains(s); }
};

struct MenuItemTemplate {
    int command = 0;  // 0 for a separator or a drop-down
    QString text;
    bool separator = false;
    std::vector<MenuItemTemplate> items;  // the items of a drop-down
    bool IsPopup() const { return !separator && command == 0; }
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItemTemplate> items;
};

// Parses a template text; nothing on malformed JSON or a missing required member.
std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json);
std::optional<MenuTemplate> ParseMenuTemplate(const QByteArray& json);

// Loads the compiled-in template of that id (cached after the first load).
const DialogTemplate* FindDialogTemplate(int id);
const MenuTemplate* FindMenuTemplate(int id);

// Adds or replaces a template at run time (dialogs whose template is built in code, tests).
// A registered template must not be replaced while a dialog of it is being built.
void RegisterDialogTemplate(DialogTemplate t);
void RegisterMenuTemplate(MenuTemplate t);

}  // namespace kestrum::ui
