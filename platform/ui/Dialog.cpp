/*
 * Builds dialogs from templates as Qt windows and runs them modally or modelessly on the GUI
 * thread. DialogWindow forwards Escape, Enter, close and show/hide events to its CDialog, which
 * routes commands and control notifications through per-id handler maps before falling back to
 * OnOK and OnCancel. BuildWindow creates the window, menu bar and controls, wires their signals
 * and runs OnInitDialog; RunModal then spins a nested event loop until EndDialog exits it.
 * EndDialog from a worker posts its work through a shared liveness record and does nothing once
 * the dialog is destroyed. DestroyNow tears down timers, control maps and the window in one place.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiThread.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace kestrum::ui {

// The Qt side of a dialog: turns window events into the dialog's handlers.
class DialogWindow : public QDialog {
public:
    DialogWindow(CDialog* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}

    // Once orphaned, the window's event handlers call nothing, so a window still waiting for
    // deletion never reaches its former owner.
    void Orphan() { m_owner = nullptr; }
    // While set, showing and hiding the window reach no OnShowWindow.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

    // QDialog::reject is not called, so the window stays open unless the command handler ends the
    // dialog.
    void reject() override
    {
        // Escape: the Cancel command, as the system's dialog manager sends it.
        if (m_owner != nullptr)
            m_owner->OnCommand(IDCANCEL);
    }
    // As with reject, the window closes only if the OK handler ends the dialog.
    void accept() override
    {
        if (m_owner != nullptr)
            m_owner->OnCommand(IDOK);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();  // the dialog decides; by default it is the Cancel command
        if (m_owner != nullptr)
            m_owner->OnClose();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter with any modifier, or on an orphaned window, goes to QDialog's default handling.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && event->modifiers() == Qt::NoModifier && m_owner != nullptr) {
            // Enter presses the focused push button, else the default one, else gives the OK
            // command.
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
                focused->click();
                return;
            }
            // The first visible default button takes Enter. If it is disabled the key is
            // swallowed, and OK is sent only when no visible default button exists.
            for (QPushButton* button : findChildren<QPushButton*>()) {
                if (button->isDefault() && button->isVisible()) {
                    if (button->isEnabled())
                        button->click();
                    return;
                }
            }
            m_owner->OnCommand(IDOK);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Spontaneous events come from the window system, for example minimising. Only shows and
        // hides the program makes reach OnShowWindow.
        if (m_owner != nullptr && !m_quiet && !event->spontaneous())
            m_owner->OnShowWindow(true);
    }
    void hideEvent(QHideEvent* event) override
    {
        QDialog::hideEvent(event);
        if (m_owner != nullptr && !m_quiet && !event->spontaneous())
            m_owner->OnShowWindow(false);
    }

private:
    // Back-pointer to the handling dialog; null after Orphan.
    CDialog* m_owner;
    bool m_quiet = false;
};

namespace {

// Shared between a dialog and the calls queued for it, so that a queued EndDialog never
// reaches a dialog that has gone.
struct Liveness {
    // Held both while a posted EndDialog finishes and while the destructor clears dialog, so
    // destruction waits for a finish already running.
    std::mutex mutex;
    CDialog* dialog = nullptr;
};

std::mutex g_livenessMutex;
// One record per live dialog; the constructor adds it and the destructor erases it.
std::map<const CDialog*, std::shared_ptr<Liveness>> g_liveness;

std::shared_ptr<Liveness> LivenessOf(CDialog* dialog, bool create)
{
    std::lock_guard lock(g_livenessMutex);
    // With create true an existing record is reused. With create false, a missing record yields
    // null, which means the dialog is already being destroyed.
    auto it = g_liveness.find(dialog);
    if (it != g_liveness.end())
        return it->second;
    if (!create)
        return nullptr;
    auto live = std::make_shared<Liveness>();
    live->dialog = dialog;
    g_liveness.emplace(dialog, live);
    return live;
}

// A choice made in a drop-down list is reported with the list closed: a box that the handler
// opens then has the keyboard, which an open list would keep (its grab), and no list stays on
// screen behind it. Depending on the style and on Qt's version the list can still be up when
// the choice is reported (the chosen row flashing); it goes at once here, synchronously, so that
// the handler still runs where it always did.
void CloseDropDownList(QComboBox* combo)
{
    // The drop-down view lives in its own popup window. Comparing it with the combo's window keeps
    // this from ever hiding the dialog itself.
    QWidget* list = combo->view()->window();
    if (list != combo->window() && list->isVisible())
        list->hide();
}

Qt::WindowFlags FlagsFor(const DialogTemplate& t)
{
    // A "child" dialog is a plain widget embedded elsewhere, so no window hints apply.
    if (t.HasStyle("child"))
        return Qt::Widget;
    Qt::WindowFlags flags = t.HasStyle("appwindow") ? Qt::Window : Qt::Dialog;
    if (t.HasStyle("nocaption")) {
        // No caption means no title bar and no buttons, whatever else is asked.
        flags |= Qt::FramelessWindowHint;
        return flags;
    }
    // CustomizeWindowHint drops the default decorations, so only the hints added here appear; a
    // maximize button never does.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.HasStyle("sysmenu"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.HasStyle("minimizebox"))
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QString ToQString(std::u16string_view text)
{
    // char16_t and QChar are both one 16-bit UTF-16 code unit, so the buffer is read as is.
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text)
{
    return text.toStdU16String();
}

QString WidgetText(const QWidget* w)
{
    // Order matters for the casts: QCheckBox, QRadioButton and QPushButton all match
    // QAbstractButton, and any other widget falls back to its window title.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return w->windowTitle();
}

void SetWidgetText(QWidget* w, const QString& text)
{
    // Uses the same order and fallback as WidgetText, so a text set here reads back from the same
    // place.
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    else
        w->setWindowTitle(text);
}

}  // namespace

void ChangeVisibilityQuietly(QWidget* window, const std::function<void()>& change)
{
    // For windows not built by CDialog the cast gives null, and the change runs with nothing to
    // silence.
    auto* dialog = dynamic_cast<DialogWindow*>(window);
    if (dialog != nullptr)
        dialog->SetQuiet(true);
    change();
    if (dialog != nullptr)
        dialog->SetQuiet(false);
}

void CenterWindowOver(QWidget* window, QWidget* over)
{
    QRect area;
    // Centres over the visible owner's top-level frame, else the primary screen's free area. With
    // neither, the window is left where it is.
    if (over != nullptr && over->isVisible()) {
        area = over->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return;
    // Uses the larger of frame and client size in each direction. For example, area 0,0 1920x1080
    // has centre (959,539), so a 400x300 window moves to (759,389).
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

CDialog::CDialog(int templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent)
{
    // The record lets a later EndDialog from a worker find this dialog, or learn that it is gone.
    LivenessOf(this, true);
}

CDialog::~CDialog()
{
    // Clearing the pointer under the record's mutex waits for any posted finish already running
    // and makes later ones do nothing.
    if (auto live = LivenessOf(this, false)) {
        std::lock_guard lock(live->mutex);
        live->dialog = nullptr;
    }
    {
        std::lock_guard lock(g_livenessMutex);
        g_liveness.erase(this);
    }
    // The window goes now: windows of its children (tab pages hosted elsewhere) must not
    // outlive the object that handles them.
    RunOnGuiThread([this] {
        // Deleting at once, not later, also drops every signal connection whose context is the
        // window, since those lambdas capture this.
        if (!m_window.isNull())
            DestroyNow(/*immediately=*/true);
    });
}

QDialog* CDialog::Window() const
{
    return m_window.data();
}

bool CDialog::BuildWindow(CWnd* parent)
{
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    if (t == nullptr) {
        qWarning("dialog template %d not found", m_templateId);
        return false;
    }
    QWidget* parentWidget = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    // Modeless and child dialogs that name no parent stay top-level with no owner.
    if (parentWidget == nullptr && !t->HasStyle("child") && GetMainWnd() != this && m_modal) {
        // A modal dialog that names no owner is owned as the system owns it: by the main window's
        // last active pop-up, the innermost modal window now open (the login dialog for the reset
        // dialog), else by the main window. The window manager keeps a window above its owner.
        parentWidget = QApplication::activeModalWidget();
        if (parentWidget == nullptr && GetMainWnd() != nullptr)
            parentWidget = GetMainWnd()->GetSafeHwnd();
    }
    auto* window = new DialogWindow(this, parentWidget, FlagsFor(*t));
    window->setObjectName(QStringLiteral("dialog_%1").arg(m_templateId));
    window->setWindowTitle(t->caption);
    const QFont font = MakePointFont(t->fontPoints, 400, nullptr, t->fontFace);
    window->setFont(font);
    // The base units convert template dialog units into pixels, both for the client size and for
    // every control rectangle.
    m_units = BaseUnitsForFont(font);
    const QSize clientSize = MapDialogSize(t->size, m_units);

    // Without a menu the controls sit on the window itself. With one, m_client becomes an inner
    // widget below the menu bar.
    m_client = window;
    if (t->menu != 0) {
        // A menu id that is not found leaves the dialog with no menu bar.
        if (const MenuTemplate* menu = FindMenuTemplate(t->menu)) {
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            m_menuBar = BuildMenuBar(*menu, window, [this](int command) { OnCommand(command); });
            for (QAction* action : m_menuBar->actions()) {
                if (QMenu* popup = action->menu()) {
                    // The popup is the connection's context, so the handler runs before each
                    // opening and goes away with the popup.
                    QObject::connect(popup, &QMenu::aboutToShow, popup, [this, popup] { OnInitMenuPopup(popup); });
                }
            }
            layout->setMenuBar(m_menuBar);
            m_client = new QWidget(window);
            m_client->setFixedSize(clientSize);
            layout->addWidget(m_client);
            // The window takes the layout's size: menu bar height plus the fixed client size.
            layout->setSizeConstraint(QLayout::SetFixedSize);
        }
    }
    if (m_client == window) {
        // A child dialog can still be resized by its host; any other dialog stays at its template
        // size.
        if (t->HasStyle("child"))
            window->resize(clientSize);
        else
            window->setFixedSize(clientSize);
    }

    QWidget* previous = nullptr;
    for (const ControlTemplate& control : t->controls) {
        // CreateControl is virtual, and per-id factories can also replace a widget.
        QWidget* widget = CreateControl(control, m_client);
        ApplyControlTemplate(widget, control, MapDialogRect(control.rect, m_units), font);
        const int id = control.id;
        // Controls with id -1 are built but cannot be reached by GetDlgItem. With a duplicate id,
        // the last widget wins.
        if (id != -1)
            m_controls[id] = widget;
        // Check boxes and radio buttons are QAbstractButtons too, so they report Clicked. Every
        // connection uses the window as context and ends with it.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QObject::connect(button, &QAbstractButton::clicked, window,
                             [this, id] { OnControlNotify(id, ControlNotify::Clicked); });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // activated fires only on a user's choice, not on setCurrentIndex.
            QObject::connect(combo, &QComboBox::activated, window, [this, id, combo] {
                CloseDropDownList(combo);
                OnControlNotify(id, ControlNotify::SelChange);
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // textChanged also fires for setText, so SetDlgItemText produces EditChange
            // notifications.
            QObject::connect(edit, &QLineEdit::textChanged, window,
                             [this, id] { OnControlNotify(id, ControlNotify::EditChange); });
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QObject::connect(list, &QListWidget::currentRowChanged, window,
                             [this, id] { OnControlNotify(id, ControlNotify::SelChange); });
            QObject::connect(list, &QListWidget::itemDoubleClicked, window,
                             [this, id] { OnControlNotify(id, ControlNotify::DoubleClick); });
        }
        // Tab order follows template order among the widgets that can take focus.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }

    // m_window is set before OnInitDialog, so the item helpers work inside it.
    m_window = window;
    Attach(window);
    if (OnInitDialog()) {
        // The first control that can take the focus gets it, as the dialog manager does.
        for (const ControlTemplate& control : t->controls) {
            auto it = m_controls.find(control.id);
            // isHidden is used because the window is not shown yet, so isVisible would be false
            // for every control; ids of -1 are never in m_controls and never get this focus.
            if (it != m_controls.end() && it->second->focusPolicy() != Qt::NoFocus && !it->second->isHidden()
                && it->second->isEnabled()) {
                it->second->setFocus();
                break;
            }
        }
    }
    // OnInitDialog may already have destroyed the window, which is why m_window is tested again.
    if (!m_window.isNull() && !t->HasStyle("child") && t->HasStyle("center")) {
        window->adjustSize();
        CenterWindowOver(window, parentWidget);
    }
    return !m_window.isNull();
}

QWidget* CDialog::CreateControl(const ControlTemplate& control, QWidget* parent)
{
    // An empty factory function falls through to the kind registry.
    auto it = m_factories.find(control.id);
    if (it != m_factories.end() && it->second)
        return it->second(control, parent);
    return CreateControlWidget(control, parent);
}

int CDialog::DoModal()
{
    return RunOnGuiThread([this] { return RunModal(); });
}

int CDialog::RunModal()
{
    // A posted quit returns -1 before anything is built.
    if (IsQuitPosted())
        return -1;
    m_endRequested = false;
    m_result = 0;
    m_modal = true;
    // A window left over from an earlier Create or run is destroyed, so each run builds fresh from
    // the template.
    if (!m_window.isNull())
        DestroyNow();
    if (!BuildWindow(m_parent)) {
        m_modal = false;
        return -1;
    }
    // EndDialog called during OnInitDialog has already set m_endRequested, so the loop is skipped.
    if (!m_endRequested && !m_window.isNull()) {
        QEventLoop loop;
        // EndDialog exits the loop through m_exitLoop; it is cleared after exec, so a later
        // EndDialog only hides.
        m_exitLoop = [&loop] { loop.exit(); };
        ModalLoopRegistration registration([&loop] { loop.exit(); });
        // As the system's modal loop does, only the owner is disabled: modeless windows made
        // during the run (a wait notice) keep their input.
        m_window->setWindowModality(m_window->parentWidget() != nullptr ? Qt::WindowModal : Qt::NonModal);
        m_window->show();
        // The display handler may have destroyed the window already (a relaunch).
        if (!m_window.isNull()) {
            m_window->raise();
            m_window->activateWindow();
        }
        // Tested again after show, whose handlers may end the dialog, post a quit or destroy the
        // window; any of these skips exec.
        if (!m_endRequested && !IsQuitPosted() && !m_window.isNull())
            loop.exec(QEventLoop::DialogExec);
        m_exitLoop = nullptr;
    }
    m_modal = false;
    // A run that ends without EndDialog, for example by a quit or by destruction, gives -1;
    // EndDialog(IDOK) gives 1.
    const int result = m_endRequested ? m_result.load() : -1;
    if (!m_window.isNull())
        DestroyNow();
    return result;
}

bool CDialog::Create(CWnd* parent)
{
    return RunOnGuiThread([this, parent] {
        // An existing window counts as success and is not rebuilt.
        if (!m_window.isNull())
            return true;
        m_modal = false;
        m_endRequested = false;
        if (parent != nullptr)
            m_parent = parent;
        if (!BuildWindow(m_parent))
            return false;
        const DialogTemplate* t = FindDialogTemplate(m_templateId);
        if (t != nullptr && t->HasStyle("visible"))
            m_window->show();
        return true;
    });
}

void CDialog::EndDialog(int code)
{
    // The code is stored before the flag, so anyone who sees the flag set reads this code.
    m_result = code;
    m_endRequested = true;
    auto finish = [](CDialog* d) {
        // Inside a modal run this exits the loop. Outside one, a modeless window is only hidden,
        // not destroyed.
        if (d->m_exitLoop)
            d->m_exitLoop();
        else if (!d->m_modal && !d->m_window.isNull())
            d->m_window->hide();
    };
    if (IsGuiThread()) {
        finish(this);
        return;
    }
    // From a worker: do not wait for the GUI thread, which may be busy with this very dialog.
    std::shared_ptr<Liveness> live = LivenessOf(this, false);
    // No record means the destructor has run or is running, so there is nothing to end.
    if (!live)
        return;
    // The posted call holds the shared record, not the dialog, so it is harmless if it runs after
    // the dialog is gone.
    PostToGuiThread([live, finish] {
        std::lock_guard lock(live->mutex);
        if (live->dialog != nullptr)
            finish(live->dialog);
    });
}

bool CDialog::DestroyWindow()
{
    return RunOnGuiThread([this] {
        if (m_window.isNull())
            return false;
        DestroyNow();
        return true;
    });
}

void CDialog::DestroyNow(bool immediately)
{
    // Timers are deleted now: as children of a window whose deletion may be deferred, they could
    // otherwise still fire OnTimer.
    for (auto& [id, timer] : m_timers)
        delete timer;
    m_timers.clear();
    m_controls.clear();
    m_menuBar = nullptr;
    m_client = nullptr;
    DialogWindow* window = m_window.data();
    m_window.clear();
    Detach();
    if (window != nullptr) {
        // Orphaning before hide keeps the hide event from reaching OnShowWindow or any other
        // handler.
        window->Orphan();
        window->hide();
        if (immediately) {
            delete window;
        } else {
            // Deleted once the event being handled (perhaps this window's own) is done.
            window->deleteLater();
        }
    }
}

QWidget* CDialog::GetDlgItem(int id) const
{
    // A window deleted with its parent's takes its controls along, unknown to this object.
    if (m_window.isNull())
        return nullptr;
    auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

std::u16string CDialog::GetDlgItemText(int id) const
{
    return RunOnGuiThread([&] {
        QWidget* w = GetDlgItem(id);
        return w != nullptr ? ToU16(WidgetText(w)) : std::u16string();
    });
}

void CDialog::SetDlgItemText(int id, std::u16string_view text)
{
    // The text is converted on the caller's thread before the call moves to the GUI thread.
    const QString value = ToQString(text);
    RunOnGuiThread([&] {
        if (QWidget* w = GetDlgItem(id))
            SetWidgetText(w, value);
    });
}

void CDialog::EnableDlgItem(int id, bool enable)
{
    RunOnGuiThread([&] {
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(enable);
    });
}

void CDialog::ShowDlgItem(int id, bool show)
{
    RunOnGuiThread([&] {
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(show);
    });
}

void CDialog::SetWindowText(std::u16string_view text)
{
    const QString value = ToQString(text);
    RunOnGuiThread([&] {
        if (!m_window.isNull())
            m_window->setWindowTitle(value);
    });
}

std::u16string CDialog::GetWindowText() const
{
    return RunOnGuiThread([&] { return m_window.isNull() ? std::u16string() : ToU16(m_window->windowTitle()); });
}

void CDialog::SetItemFont(int id, const QFont& font)
{
    RunOnGuiThread([&] {
        if (QWidget* w = GetDlgItem(id))
            w->setFont(font);
    });
}

void CDialog::ShowWindow(bool show)
{
    RunOnGuiThread([&] {
        if (!m_window.isNull())
            m_window->setVisible(show);
    });
}

void CDialog::EnableWindow(bool enable)
{
    RunOnGuiThread([&] {
        if (!m_window.isNull())
            m_window->setEnabled(enable);
    });
}

uintptr_t CDialog::SetTimer(uintptr_t id, unsigned milliseconds)
{
    return RunOnGuiThread([&]() -> uintptr_t {
        // Id 0 is reserved as the failure result, so it cannot name a timer.
        if (m_window.isNull() || id == 0)
            return 0;
        // operator[] makes an empty slot for a new id. An existing timer is reused, so SetTimer(5,
        // 100) then SetTimer(5, 250) leaves one timer at 250 ms.
        QTimer*& timer = m_timers[id];
        if (timer == nullptr) {
            // The timer is parented to the window and connected with it as context, so it cannot
            // outlive the window.
            timer = new QTimer(m_window.data());
            QObject::connect(timer, &QTimer::timeout, m_window.data(), [this, id] { OnTimer(id); });
        }
        timer->start(static_cast<int>(milliseconds));
        return id;
    });
}

bool CDialog::KillTimer(uintptr_t id)
{
    return RunOnGuiThread([&] {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return false;
        // Deleting the QTimer also stops it.
        delete it->second;
        m_timers.erase(it);
        return true;
    });
}

void CDialog::MapCommand(int id, std::function<void()> handler)
{
    // A later mapping for the same id replaces the earlier one; the same holds for the other maps.
    m_commands[id] = std::move(handler);
}

void CDialog::MapNotify(int id, ControlNotify code, std::function<void()> handler)
{
    m_notifies[{id, code}] = std::move(handler);
}

void CDialog::MapMessage(unsigned message, std::function<intptr_t(intptr_t, intptr_t)> handler)
{
    m_messages[message] = std::move(handler);
}

void CDialog::SetControlFactory(int id, std::function<QWidget*(const ControlTemplate&, QWidget*)> factory)
{
    m_factories[id] = std::move(factory);
}

QMenuBar* CDialog::MenuBar() const
{
    return m_menuBar;
}

bool CDialog::OnCommand(int id)
{
    auto it = m_commands.find(id);
    // A mapped handler wins over the defaults, so mapping IDCANCEL replaces OnCancel.
    if (it != m_commands.end() && it->second) {
        it->second();
        return true;
    }
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::OnControlNotify(int id, ControlNotify code)
{
    auto it = m_notifies.find({id, code});
    if (it != m_notifies.end() && it->second) {
        it->second();
        return;
    }
    // Unmapped clicks become commands: a click on button id 1 reaches OnCommand(1) and then OnOK.
    if (code == ControlNotify::Clicked)
        OnCommand(id);
}

intptr_t CDialog::WindowProc(unsigned message, intptr_t wParam, intptr_t lParam)
{
    auto it = m_messages.find(message);
    if (it != m_messages.end() && it->second)
        return it->second(wParam, lParam);
    // Messages with no mapped handler get the base window's handling.
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace kestrum::ui
