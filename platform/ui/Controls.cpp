/*
 * Turns dialog-template control entries into Qt widgets through a registry that maps kind names to
 * factory functions. The registry is built on first use with the built-in kinds, and
 * RegisterControlKind adds or replaces entries under its mutex. CreateControlWidget only makes the
 * widget. ApplyControlTemplate then sets its id, font, geometry, enabled state, focus and
 * visibility, and ControlId reads back the id stored as a widget property.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/ResourceImages.h"
#include "platform/ui/TabCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <mutex>

namespace kestrum::ui {
namespace {

Qt::Alignment TextAlignment(const ControlTemplate& c)
{
    // "right" is tested after "center", so a control with both styles is right-aligned; the text
    // sits at the top unless "vcenter" is given.
    Qt::Alignment h = Qt::AlignLeft;
    if (c.HasStyle("center"))
        h = Qt::AlignHCenter;
    if (c.HasStyle("right"))
        h = Qt::AlignRight;
    return h | (c.HasStyle("vcenter") ? Qt::AlignVCenter : Qt::AlignTop);
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(TextAlignment(c));
    // Plain statics wrap at word boundaries; vertically centred ones hold one line.
    label->setWordWrap(!c.HasStyle("vcenter") && !c.HasStyle("nowrap"));
    // Plain text keeps template text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(c.text);
    return label;
}

QWidget* MakePicture(const ControlTemplate& c, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A bitmap that does not load leaves an empty label; building the dialog still succeeds.
    if (auto pixmap = LoadBitmapResource(c.bitmap))
        label->setPixmap(*pixmap);
    return label;
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    if (c.HasStyle("password"))
        edit->setEchoMode(QLineEdit::Password);
    // The pattern accepts only digits, including the empty string, so the field can still be
    // cleared.
    if (c.HasStyle("number"))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    if (c.HasStyle("readonly"))
        edit->setReadOnly(true);
    if (c.HasStyle("center"))
        edit->setAlignment(Qt::AlignHCenter);
    // Edits are frameless unless the template asks for "border".
    if (!c.HasStyle("border"))
        edit->setFrame(false);
    edit->setText(c.text);
    return edit;
}

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent)
{
    auto* button = new QPushButton(c.text, parent);
    button->setDefault(c.HasStyle("default"));
    // A bitmap id of 0 skips the lookup. The icon size follows the pixmap, so the image is not
    // scaled to Qt's default icon size.
    if (c.bitmap != 0) {
        if (auto pixmap = LoadBitmapResource(c.bitmap)) {
            button->setIcon(QIcon(*pixmap));
            button->setIconSize(pixmap->size());
        }
    }
    return button;
}

QWidget* MakeCombo(const ControlTemplate&, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // Not editable: the combo acts only as a drop-down list.
    combo->setEditable(false);
    return combo;
}

// The mutex guards factories, because registration and lookup may happen on different threads.
struct KindRegistry {
    std::mutex mutex;
    QHash<QString, ControlFactory> factories;
    KindRegistry()
    {
        factories.insert("static", MakeStatic);
        factories.insert("picture", MakePicture);
        factories.insert("groupbox",
                         [](const ControlTemplate& c, QWidget* p) -> QWidget* { return new QGroupBox(c.text, p); });
        factories.insert("edit", MakeEdit);
        factories.insert("button", MakeButton);
        factories.insert("checkbox",
                         [](const ControlTemplate& c, QWidget* p) -> QWidget* { return new QCheckBox(c.text, p); });
        factories.insert("radio",
                         [](const ControlTemplate& c, QWidget* p) -> QWidget* { return new QRadioButton(c.text, p); });
        factories.insert("combobox", MakeCombo);
        factories.insert("listbox", [](const ControlTemplate&, QWidget* p) -> QWidget* { return new QListWidget(p); });
        factories.insert("tree", [](const ControlTemplate&, QWidget* p) -> QWidget* {
            auto* tree = new QTreeWidget(p);
            tree->setHeaderHidden(true);
            return tree;
        });
        factories.insert("tab", [](const ControlTemplate& c, QWidget* p) -> QWidget* {
            return new CTabCtrl(TabStyleFromTemplate(c), p);
        });
    }
};

KindRegistry& Kinds()
{
    // A function-local static is constructed once, on the first call, in a thread-safe way, so the
    // built-in kinds exist before any lookup or registration.
    static KindRegistry registry;
    return registry;
}

}  // namespace

void RegisterControlKind(const QString& kind, const ControlFactory& factory)
{
    KindRegistry& r = Kinds();
    std::lock_guard lock(r.mutex);
    // QHash::insert replaces any factory already stored under the same kind.
    r.factories.insert(kind, factory);
}

QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* parent)
{
    ControlFactory factory;
    {
        KindRegistry& r = Kinds();
        std::lock_guard lock(r.mutex);
        // The factory is copied out under the lock and called after the lock is released. A
        // factory that registers kinds or builds nested controls therefore cannot deadlock on the
        // non-recursive mutex. For an unknown kind, value() yields an empty std::function.
        factory = r.factories.value(control.kind);
    }
    if (factory)
        return factory(control, parent);
    qWarning("dialog template: unknown control kind %s", qPrintable(control.kind));
    // An unknown kind still yields a widget, so the rest of the dialog builds.
    return new QWidget(parent);
}

void ApplyControlTemplate(QWidget* widget, const ControlTemplate& control, const QRect& pixels, const QFont& font)
{
    // The id is always stored. Only real ids name the object, for example id 1001 gives
    // "ctl_1001".
    widget->setProperty("ctrlId", control.id);
    if (control.id != -1)
        widget->setObjectName(QStringLiteral("ctl_%1").arg(control.id));
    widget->setFont(font);
    QRect place = pixels;
    // A picture takes its bitmap's own size over the template rectangle. A label without a pixmap
    // keeps the rectangle.
    if (control.kind == QLatin1String("picture")) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->pixmap().isNull())
            place.setSize(label->pixmap().size());
    }
    widget->setGeometry(place);
    widget->setEnabled(!control.HasStyle("disabled"));
    // Only "tabstop" raises the focus policy; otherwise the widget keeps its Qt default.
    if (control.HasStyle("tabstop"))
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->setVisible(!control.HasStyle("hidden"));
}

int ControlId(const QWidget* widget)
{
    if (widget == nullptr)
        return -1;
    const QVariant id = widget->property("ctrlId");
    // A widget not built here has no such property and reports -1.
    return id.isValid() ? id.toInt() : -1;
}

}  // namespace kestrum::ui
